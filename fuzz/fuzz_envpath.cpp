// sqloAddThisToPATH with PATH and CLASSPATH of any characters (also ones the code page
// cannot show) and length up to 70,000, any install root, any class-path candidates on
// disk, code page 1252 or 932, platform calls that fail, and another thread changing a
// variable between two reads. Each input runs with the trace service off and on; both runs
// must agree. No character of an old value is ever changed.
//
// Header: flags, case mask, PATH length (sel, u16), CLASSPATH length (sel, u16),
// candidates (u16), fault kind, fault call, fault error, change call, change length (sel,
// u16), trace-off count, root length (sel, u16). Texts: root pattern, PATH pattern,
// CLASSPATH pattern, changed value.
#include "fuzz_support.h"

namespace {

enum : uint8_t {
  HAS_PATH = 1,
  HAS_CLASSPATH = 2,
  PATH_HAS_ROOT = 4,       // PATH begins with the root, in some letter case
  CLASSPATH_HAS_LIST = 8,  // CLASSPATH begins with the expected list
  CHANGE = 16,             // a variable changes just before one of the reads
  CHANGE_CLASSPATH = 32,   // ... CLASSPATH rather than PATH
  TRACE_SWITCHES_OFF = 64,
  CODE_PAGE_932 = 128,  // else 1252
};

enum FaultKind : uint8_t {
  NO_FAULT,
  READ_FAILS,       // GetEnvironmentVariableW returns 0
  READ_NEEDS_MORE,  // ... reports a size beyond the capacity it was given, without writing
  WRITE_FAILS,      // SetEnvironmentVariableW
  LOCAL_ALLOC_FAILS,
  MALLOC_FAILS,  // the copy for an attribute query
  QUERY_FAILS,   // GetFileAttributesA
  FAULT_KINDS,
};

const DWORD kErrors[] = {ERROR_ENVVAR_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, 0};

// The longest root whose every candidate's working path (root, backslash, tools\qrnXTrigger.jar)
// stays within 260 characters.
const long kRootForEveryCandidate = 260 - 1 - (long)sizeof("tools\\qrnXTrigger.jar") + 1;

struct Scenario {
  std::string root;
  EnvValue path, classPath;
  uint16_t candidates = 0;
  FaultKind fault = NO_FAULT;
  unsigned long failAt = 1;
  bool persistent = false;
  DWORD error = 0;
  bool change = false;
  const char *changeName = "PATH";
  unsigned long changeAt = 1;
  std::u16string changeValue;
  uint32_t traceOffAfter = 0;
  UINT codePage = 1252;
};

Scenario decode(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  Scenario s;
  uint8_t flags = in.byte();
  uint8_t caseMask = in.byte();
  uint8_t pathSel = in.byte();
  uint16_t pathRaw = in.u16();
  uint8_t cpSel = in.byte();
  uint16_t cpRaw = in.u16();
  s.candidates = in.u16();
  s.fault = (FaultKind)(in.byte() % (FAULT_KINDS + 2));  // more often none
  if (s.fault >= FAULT_KINDS) s.fault = NO_FAULT;
  uint8_t at = in.byte();
  s.failAt = 1 + at % 8;
  s.persistent = (at & 0x80) != 0;
  s.error = kErrors[in.byte() % 4];
  s.changeAt = 1 + in.byte() % 4;
  uint8_t changeSel = in.byte();
  uint16_t changeRaw = in.u16();
  uint8_t offAfter = in.byte();
  s.traceOffAfter = (flags & TRACE_SWITCHES_OFF) ? 1 + offAfter % 16 : 0;
  uint8_t rootSel = in.byte();
  uint16_t rootRaw = in.u16();

  // The code page decides how the 8-bit root and list read as wide text.
  s.codePage = (flags & CODE_PAGE_932) ? 932 : 1252;
  fakeSetCodePage(s.codePage);
  // A root of any length up to the install root's own bound of 260, from a short input too:
  // the pattern as it is, or stretched, at most 260 or near 238 (where the longest
  // candidate's working path reaches 260), 259 and 260.
  std::string rootPattern = in.text();
  size_t rootChosen =
      chooseLength(rootSel, rootRaw, rootPattern.size(), {kRootForEveryCandidate, 259, 260});
  if (rootChosen > 260) rootChosen %= 261;
  s.root = rootSel % 4 == 0 ? rootPattern.substr(0, 260) : stretch(rootPattern, rootChosen);
  std::string pathPattern = in.text();
  std::string cpPattern = in.text();
  std::string changePattern = in.text();

  long rootLength = (long)fakeWiden(s.root).size();
  std::u16string prefix =
      (flags & PATH_HAS_ROOT) ? fakeWiden(flipCase(s.root, caseMask)) : std::u16string();
  s.path.set = (flags & HAS_PATH) != 0;
  s.path.value = prefix + stretch(wideText(pathPattern),
                                  chooseLength(pathSel, pathRaw, pathPattern.size(),
                                               {kWork - 1, kWork, kWork - 18 - 2 * rootLength}));

  std::string list = expectedClassPathList(s.root, s.candidates, QueryFaults{}).list;
  std::u16string cpPrefix =
      (flags & CLASSPATH_HAS_LIST) ? fakeWiden(flipCase(list, caseMask)) : std::u16string();
  s.classPath.set = (flags & HAS_CLASSPATH) != 0;
  s.classPath.value =
      cpPrefix +
      stretch(wideText(cpPattern),
              chooseLength(cpSel, cpRaw, cpPattern.size(),
                           {kWork - 1, kWork, kWork - 1 - (long)fakeWiden(list).size()}));

  s.change = (flags & CHANGE) != 0;
  if (flags & CHANGE_CLASSPATH) s.changeName = "CLASSPATH";
  s.changeValue =
      stretch(wideText(changePattern),
              chooseLength(changeSel, changeRaw, changePattern.size(), {kWork - 1, kWork}));
  return s;
}

struct Run {
  EnvOutcome outcome;
  std::string cache;
  std::vector<size_t> crtSizes;
  unsigned long localAllocCalls, writeCalls, classPathReads;
  std::vector<OssTraceRecord> records;
};

Run run(const Scenario &s, bool traceOn) {
  fakeReset();
  fakeSetCodePage(s.codePage);
  memset(g_szClassPathEntries, 0, sizeof g_szClassPathEntries);
  setEnv("PATH", s.path);
  setEnv("CLASSPATH", s.classPath);
  addCandidates(s.root, s.candidates);
  switch (s.fault) {
    case READ_FAILS:
      fakeFail(FAKE_GET_ENVIRONMENT, s.failAt, 0, s.error, s.persistent);
      break;
    case READ_NEEDS_MORE:
      fakeFail(FAKE_GET_ENVIRONMENT, s.failAt, s.failAt, 0, s.persistent);
      break;
    case WRITE_FAILS:
      fakeFail(FAKE_SET_ENVIRONMENT, 1 + (s.failAt - 1) % 2, 0, ERROR_NOT_ENOUGH_MEMORY,
               s.persistent);
      break;
    case LOCAL_ALLOC_FAILS:
      fakeFail(FAKE_LOCAL_ALLOC, 1 + (s.failAt - 1) % 4, 0, 0, s.persistent);
      break;
    case MALLOC_FAILS:
      fakeFail(FAKE_MALLOC, s.failAt, 0, 0, s.persistent);
      break;
    case QUERY_FAILS:
      fakeFail(FAKE_GET_FILE_ATTRIBUTES, s.failAt, INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED,
               s.persistent);
      break;
    default:
      break;
  }
  if (s.change) fakeChangeEnvBeforeRead(s.changeAt, s.changeName, s.changeValue);
  traceSet(traceOn, s.traceOffAfter);

  uint8_t result = sqloAddThisToPATH(s.root.c_str());

  checkHeapsBalanced();
  checkTerminated(g_szClassPathEntries, sizeof g_szClassPathEntries, "g_szClassPathEntries");
  // The fake takes any length, as Wine does: only the routine keeps longer values away.
  FUZZ_CHECK(fakeLongestEnvWrite() <= kLongestValue, "a value of %zu characters was set",
             fakeLongestEnvWrite());
  Run r;
  r.outcome.result = result;
  r.outcome.path = envOf("PATH");
  r.outcome.classPath = envOf("CLASSPATH");
  for (size_t bytes : fakeLocalHeap().sizes) r.outcome.localSizes.push_back(bytes / sizeof(WCHAR));
  r.cache = g_szClassPathEntries;
  r.crtSizes = fakeCrtHeap().sizes;
  r.localAllocCalls = fakeCalls(FAKE_LOCAL_ALLOC);
  r.writeCalls = fakeCalls(FAKE_SET_ENVIRONMENT);
  r.classPathReads = fakeEnvReads("CLASSPATH");
  r.records = traceRecords();
  return r;
}

// The failure points that each kind of fault can leave, beside those of any world: PATH
// not set (20) and a new value too long to be set (70, 170); a race that makes a value
// grow between the two reads of it leaves 40 or 140.
bool failurePointFits(const Scenario &s, uint32_t point) {
  if (point == 20 || point == 70 || point == 170) return true;
  if (s.change && (point == 40 || point == 140)) return true;
  switch (s.fault) {
    case READ_FAILS:
      return point == 20 || point == 40 || point == 120 || point == 140;
    case READ_NEEDS_MORE:
      return point == 40 || point == 140;
    case WRITE_FAILS:
      return point == 70 || point == 170;
    case LOCAL_ALLOC_FAILS:
      return point == 30 || point == 50 || point == 130 || point == 150;
    default:
      return false;
  }
}

// Each data point has the form the routine's table gives it: an error code or a size in 4
// bytes, or the result flag in 1 byte, reading 0 after a failed allocation and 1 before a
// refused set.
void checkPointForm(const DataPoint &p) {
  switch (p.point) {
    case 20:
    case 30:
    case 40:
    case 120:
    case 130:
    case 140:
      FUZZ_CHECK(p.size == 4, "point %u of %llu bytes", p.point, (unsigned long long)p.size);
      break;
    case 50:
    case 150:
      FUZZ_CHECK(p.size == 1 && p.value == 0, "point %u: %llu in %llu bytes", p.point,
                 (unsigned long long)p.value, (unsigned long long)p.size);
      break;
    case 70:
    case 170:
      FUZZ_CHECK(p.size == 1 && p.value == 1, "point %u: %llu in %llu bytes", p.point,
                 (unsigned long long)p.value, (unsigned long long)p.size);
      break;
    default:
      FUZZ_CHECK(false, "point %u is no point of sqloAddThisToPATH", p.point);
  }
  // A failed allocation records the size it asked for, which only a value that did not fit
  // the work buffer needs.
  if (p.point == 30 || p.point == 130) {
    FUZZ_CHECK(p.value > (uint64_t)kWork, "point %u: size %llu", p.point,
               (unsigned long long)p.value);
  }
}

// The whole trace of one call with tracing on throughout: the routine's entry first and its
// exit last; the list's records, if any, one entry-exit block between them; the routine's
// data points in the table's forms, PATH's before the block and CLASSPATH's after it; and
// exactly one failure point when the result is 0, none when it is 1.
void checkTrace(const Scenario &s, const Run &r) {
  const std::vector<OssTraceRecord> &records = r.records;
  const uint8_t result = r.outcome.result;
  FUZZ_CHECK(records.size() >= 2, "%zu trace records", records.size());
  FUZZ_CHECK(
      records.front().kind == OSS_TRACE_ENTRY && records.front().probe == kProbeAddThisToPath,
      "first record: kind %u probe 0x%X", records.front().kind, records.front().probe);
  const OssTraceRecord &last = records.back();
  FUZZ_CHECK(
      last.kind == OSS_TRACE_EXIT && last.probe == kProbeAddThisToPath && last.exitValue == result,
      "last record: kind %u probe 0x%X exit %llu, result %u", last.kind, last.probe,
      (unsigned long long)last.exitValue, result);

  size_t listEntry = records.size(), listExit = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    const OssTraceRecord &rec = records[i];
    FUZZ_CHECK(rec.probe == kProbeAddThisToPath || rec.probe == kProbeClassPathEntries,
               "record of probe 0x%X", rec.probe);
    if (rec.probe == kProbeAddThisToPath) {
      FUZZ_CHECK(rec.kind == OSS_TRACE_VAR || i == 0 || i + 1 == records.size(),
                 "record %zu of the routine is an entry or exit", i);
      if (rec.kind != OSS_TRACE_VAR) continue;
      const bool afterList = listExit < i;
      FUZZ_CHECK((rec.point >= 110) == afterList, "point %u at record %zu, the list's exit at %zu",
                 rec.point, i, listExit);
      continue;
    }
    if (rec.kind == OSS_TRACE_ENTRY) {
      FUZZ_CHECK(listEntry == records.size(), "the list was asked for twice");
      listEntry = i;
    } else if (rec.kind == OSS_TRACE_EXIT) {
      FUZZ_CHECK(listEntry < i && listExit == records.size(), "list exit at %zu without entry", i);
      listExit = i;
    } else {
      FUZZ_CHECK(listEntry < i && listExit == records.size(), "list point outside its block");
    }
  }
  FUZZ_CHECK((listEntry == records.size()) == (listExit == records.size()),
             "the list's entry and exit do not pair");

  std::vector<DataPoint> points = dataPointsOf(records, kProbeAddThisToPath);
  std::vector<DataPoint> failures;
  for (const DataPoint &p : points) {
    checkPointForm(p);
    if (!isNotSetNote(p)) failures.push_back(p);
  }
  if (result == 1) {
    FUZZ_CHECK(failures.empty(), "result 1, yet point %u was recorded", failures[0].point);
  } else {
    FUZZ_CHECK(failures.size() == 1 && points.back() == failures[0],
               "result 0 with %zu failure points", failures.size());
    FUZZ_CHECK(failurePointFits(s, failures[0].point), "point %u (0x%llX) for fault kind %u",
               failures[0].point, (unsigned long long)failures[0].value, s.fault);
  }
  // Without the list, the routine stopped in its PATH half: PATH was found done, or failed.
  const bool listAsked = listEntry < records.size();
  if (!listAsked && result == 1) {
    FUZZ_CHECK(r.writeCalls == 0 && r.classPathReads == 0, "PATH found done, yet work was done");
  }
  if (listAsked) FUZZ_CHECK(r.writeCalls >= 1, "the list was asked for before PATH was set");
}

// What one input checks; the fake's state is dropped after it.
void checkInput(const uint8_t *data, size_t size) {
  Scenario s = decode(data, size);
  Run off = run(s, false);
  Run on = run(s, true);
  FUZZ_CHECK(off.records.empty(), "%zu records with tracing off", off.records.size());
  if (s.traceOffAfter == 0) checkTrace(s, on);

  // The trace never changes the routine's course.
  FUZZ_CHECK(off.outcome.result == on.outcome.result && off.outcome.path == on.outcome.path &&
                 off.outcome.classPath == on.outcome.classPath &&
                 off.outcome.localSizes == on.outcome.localSizes && off.cache == on.cache &&
                 off.crtSizes == on.crtSizes,
             "trace off and on differ");

  const Run &r = off;
  const EnvOutcome &got = r.outcome;

  // Whatever happens, neither variable loses the value it held.
  std::vector<EnvValue> oldPaths{s.path}, oldClassPaths{s.classPath};
  EnvValue changed{true, s.changeValue};
  if (s.change) (strcmp(s.changeName, "PATH") == 0 ? oldPaths : oldClassPaths).push_back(changed);
  // A read that reports "not set" stands for a variable another thread has just removed.
  if (s.fault == READ_FAILS && s.error == ERROR_ENVVAR_NOT_FOUND) {
    oldPaths.push_back(EnvValue{});
    oldClassPaths.push_back(EnvValue{});
  }
  // A read of nothing without an error is how an empty value reads.
  if (s.fault == READ_FAILS && s.error == ERROR_SUCCESS) {
    oldPaths.push_back(EnvValue{true, std::u16string()});
    oldClassPaths.push_back(EnvValue{true, std::u16string()});
  }
  FUZZ_CHECK(keepsOldValue(got.path, oldPaths, pathPrefixOf(s.root)),
             "PATH (%zu characters, set %d) is neither its old value, character for character, "
             "nor the prefix and it",
             got.path.value.size(), got.path.set);
  FUZZ_CHECK(keepsOldValue(got.classPath, oldClassPaths, fakeWiden(r.cache)),
             "CLASSPATH (%zu characters) is neither its old value, character for character, nor "
             "the list and it",
             got.classPath.value.size());

  // A failing allocation or write makes the result 0; a failed PATH write stops the routine.
  if (s.fault == LOCAL_ALLOC_FAILS && r.localAllocCalls >= 1 + (s.failAt - 1) % 4) {
    FUZZ_CHECK(got.result == 0, "an allocation failed, yet the result is 1");
  }
  if (s.fault == WRITE_FAILS && r.writeCalls >= 1 + (s.failAt - 1) % 2) {
    FUZZ_CHECK(got.result == 0, "a write failed, yet the result is 1");
    if (s.failAt % 2 == 1) FUZZ_CHECK(r.classPathReads == 0, "CLASSPATH read after PATH failed");
  }

  // Without a failing environment call or a race, the outcome is fully determined.
  bool exactWorld =
      !s.change && (s.fault == NO_FAULT || s.fault == MALLOC_FAILS || s.fault == QUERY_FAILS);
  if (!exactWorld) return;
  QueryFaults qf;
  if (s.fault != NO_FAULT) qf = QueryFaults{s.failAt, s.persistent, s.fault == MALLOC_FAILS};
  ExpectedList list = expectedClassPathList(s.root, s.candidates, qf);
  EnvOutcome want =
      expectedEnvUpdate(s.root, s.path, s.classPath, list.exact ? list.list : r.cache);
  FUZZ_CHECK(got.result == want.result, "result %u, expected %u", got.result, want.result);
  FUZZ_CHECK(got.path == want.path, "PATH differs (%zu characters, expected %zu)",
             got.path.value.size(), want.path.value.size());
  FUZZ_CHECK(got.classPath == want.classPath, "CLASSPATH differs: \"%.200s\" expected \"%.200s\"",
             shown(got.classPath.value).c_str(), shown(want.classPath.value).c_str());
  FUZZ_CHECK(got.localSizes == want.localSizes, "%zu local allocations, expected %zu",
             got.localSizes.size(), want.localSizes.size());
  if (s.traceOffAfter == 0) {
    std::vector<DataPoint> points = dataPointsOf(on.records, kProbeAddThisToPath);
    FUZZ_CHECK(points == want.points, "%zu data points (first %u), expected %zu (first %u)",
               points.size(), points.empty() ? 0 : points[0].point, want.points.size(),
               want.points.empty() ? 0 : want.points[0].point);
  }
  if (want.classPathRead && list.exact) {
    FUZZ_CHECK(r.cache == list.list, "class-path list \"%.200s\", expected \"%.200s\"",
               r.cache.c_str(), list.list.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  checkInput(data, size);
  // Everything the input made is released before it ends: an input that leaves blocks
  // behind makes libFuzzer run it again under the leak checker.
  fakeReset();
  return 0;
}
