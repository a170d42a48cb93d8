// DllMain with any reason code and any module path (no backslash, one, many, forward
// slashes, quotes, relative, UNC and device forms, names ending in a dot or a space,
// characters the code page cannot show, up to and past 260 characters),
// code page 1252 or 932, a failing module-path read or run-time set-up, an install root
// left from before, and the environment update behind it. Each input runs with the trace
// service off and on; both runs must agree.
//
// A path too long for the 261-byte buffer is cut as Wine cuts it, with no terminator (or
// terminated, as current Windows does): ASan shows any read past the buffer.
//
// Header: flags, reason, module-path length (sel, u16), candidates (u16), read error,
// trace-off count. Texts: module path pattern, earlier install root, PATH, CLASSPATH.
#include "entry/entry.h"
#include "fuzz_support.h"

namespace {

enum : uint8_t {
  HAS_PATH = 1,
  HAS_CLASSPATH = 2,
  READ_FAILS = 4,
  CRT_FAILS = 8,
  TRACE_SWITCHES_OFF = 16,
  FULL_BUFFER = 32,     // the failing read returns the buffer's size, not 0
  TERMINATED_CUT = 64,  // a cut path ends in a terminator
  CODE_PAGE_932 = 128,  // else 1252
};

const DWORD kOtherReasons[] = {DLL_PROCESS_DETACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, 4,
                               0xFFFFFFFF};
HINSTANCE const kHandle = (HINSTANCE)(uintptr_t)0x7FF612340000ULL;

struct Run {
  BOOL result;
  std::string installPath;
  EnvValue path, classPath;
  std::vector<OssTraceRecord> records;
};

std::string padded(const std::string &text) {
  std::string bytes = text;
  bytes.resize(261, '\0');
  return bytes;
}

// What dataPointsOf gives as the value of a text datum: its first 8 bytes as a number.
uint64_t leadingValue(const std::string &bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size() < 8 ? bytes.size() : 8; i-- > 0;) {
    value = (value << 8) | (unsigned char)bytes[i];
  }
  return value;
}

// The install root the entry derives from what the module-path read gives, the entry's
// success flag, and its data points (60 and 80 as their 261 bytes); root is left as it was
// when none is derived.
struct EntryOutcome {
  uint8_t flag = 0;
  std::vector<DataPoint> points;
  std::string modulePathBytes, rootBytes;
};

// The module path's 8-bit form in the code page, exactly; false when a character has none
// (a look-alike does not count).
bool exactAnsiForm(const std::u16string &wide, std::string *bytes) {
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), (int)wide.size(), nullptr,
                              0, nullptr, &usedDefault);
  bytes->assign((size_t)n, '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), (int)wide.size(), &(*bytes)[0], n,
                      nullptr, &usedDefault);
  return !usedDefault;
}

// The root's components as the code page reads them, split at either slash (a trail byte
// is never one); *lastSingle tells whether each one's last character is a single byte.
std::vector<std::string> componentsOf(const std::string &text, std::vector<bool> *lastSingle) {
  std::vector<std::string> parts(1);
  lastSingle->assign(1, true);
  const bool doubleByte = GetACP() == 932;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    bool lead = doubleByte && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    if (lead && i + 1 < text.size()) {
      parts.back() += text.substr(i, 2);
      lastSingle->back() = false;
      i += 2;
    } else if (c == '\\' || c == '/') {
      parts.emplace_back();
      lastSingle->push_back(true);
      ++i;
    } else {
      parts.back() += (char)c;
      lastSingle->back() = true;
      ++i;
    }
  }
  return parts;
}

// A root every program reads as the same folder: X: or \\server\share (not ? or .) at its
// start, and no component but . and .. whose last character is a dot or a space.
bool soundRoot(const std::string &root) {
  std::vector<bool> single;
  std::vector<std::string> parts = componentsOf(root, &single);
  size_t first;
  if (parts[0].size() == 2 && isalpha((unsigned char)parts[0][0]) && parts[0][1] == ':') {
    first = 1;
  } else if (parts.size() >= 4 && parts[0].empty() && parts[1].empty() && !parts[2].empty() &&
             !parts[3].empty() && parts[2] != "?" && parts[2] != ".") {
    first = 2;
  } else {
    return false;
  }
  for (size_t i = first; i < parts.size(); ++i) {
    const std::string &p = parts[i];
    if (p.empty() || p == "." || p == "..") continue;
    if (single[i] && (p.back() == '.' || p.back() == ' ')) return false;
  }
  return true;
}

EntryOutcome expectedEntry(bool readFails, bool fullBuffer, DWORD readError,
                           const std::u16string &wideModulePath, std::string *root) {
  EntryOutcome e;
  // A path that fills the 261-byte buffer was cut: a failed read, with 122 when the system
  // gives no code. An empty path reads as 0, without a code.
  if (readFails) {
    e.points.push_back({50, 4, fullBuffer && readError == 0 ? 122u : readError});
    return e;
  }
  if (wideModulePath.size() >= 261) {
    e.points.push_back({50, 4, ERROR_INSUFFICIENT_BUFFER});
    return e;
  }
  if (wideModulePath.empty()) {
    e.points.push_back({50, 4, 0});
    return e;
  }
  // Converted: an 8-bit form too long for the buffer is a path cut, a character without an
  // exact form a path the code page cannot show.
  std::string modulePath;
  bool exact = exactAnsiForm(wideModulePath, &modulePath);
  if (modulePath.size() > 260) {
    e.points.push_back({50, 4, ERROR_INSUFFICIENT_BUFFER});
    return e;
  }
  if (!exact) {
    e.points.push_back({50, 4, ERROR_NO_UNICODE_TRANSLATION});
    return e;
  }
  // A root that would name another folder, or none that every reader finds alike.
  size_t fileCut = lastSeparator(modulePath);
  if (fileCut != std::string::npos) {
    size_t folderCut = lastSeparator(modulePath.substr(0, fileCut));
    if (folderCut != std::string::npos && !soundRoot(modulePath.substr(0, folderCut))) {
      e.points.push_back({50, 4, ERROR_INVALID_NAME});
      return e;
    }
  }
  e.modulePathBytes = padded(modulePath);
  e.points.push_back({60, 261, leadingValue(e.modulePathBytes)});
  std::string text = modulePath;
  size_t cut = lastSeparator(text);
  if (cut == std::string::npos) return e;
  e.flag = 1;
  text.resize(cut);
  cut = lastSeparator(text);
  if (cut == std::string::npos) {
    e.points.push_back({90, 1, 1});
    return e;
  }
  *root = text.substr(0, cut);
  e.rootBytes = padded(*root);
  e.points.push_back({80, 261, leadingValue(e.rootBytes)});
  return e;
}

std::string datumBytes(const OssTraceRecord &r) {
  return std::string((const char *)r.data[0].bytes, r.data[0].kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  uint8_t flags = in.byte();
  uint8_t reasonSel = in.byte();
  uint8_t lengthSel = in.byte();
  uint16_t lengthRaw = in.u16();
  uint16_t candidates = in.u16();
  DWORD readError = in.byte();  // 0: the system gives no code
  uint8_t offSel = in.byte();
  uint32_t offAfter = (flags & TRACE_SWITCHES_OFF) ? 1 + offSel % 8 : 0;
  std::string pattern = in.text();
  std::string earlierRoot = in.text().substr(0, 260);
  EnvValue path{(flags & HAS_PATH) != 0, wideText(in.text())};
  EnvValue classPath{(flags & HAS_CLASSPATH) != 0, wideText(in.text())};
  const UINT codePage = (flags & CODE_PAGE_932) ? 932 : 1252;

  DWORD reason = reasonSel < 192 ? DLL_PROCESS_ATTACH : kOtherReasons[reasonSel % 5];
  size_t length = chooseLength(lengthSel, lengthRaw, pattern.size(), {259, 260, 261});
  if (length > 600) length = 600 + length % 64;  // far past the read's bound is all alike
  std::u16string modulePath = stretch(wideText(pattern), length);
  bool readFails = (flags & READ_FAILS) != 0;
  bool fullBuffer = (flags & FULL_BUFFER) != 0;
  BOOL crtResult = (flags & CRT_FAILS) ? FALSE : TRUE;

  fakeSetCodePage(codePage);
  std::string root = earlierRoot;
  EntryOutcome entry = expectedEntry(readFails, fullBuffer, readError, modulePath, &root);
  uint8_t flag = entry.flag;

  Run runs[2];
  for (int traceOn = 0; traceOn < 2; ++traceOn) {
    Run &r = runs[traceOn];
    fakeReset();
    fakeSetCodePage(codePage);
    memset(g_szClassPathEntries, 0, sizeof g_szClassPathEntries);
    memset(g_szInstallPath, 0, sizeof g_szInstallPath);
    memcpy(g_szInstallPath, earlierRoot.data(), earlierRoot.size());
    fakeSetModulePathW(modulePath);
    if (readFails) fakeFail(FAKE_GET_MODULE_FILE_NAME, 1, fullBuffer ? 261 : 0, readError);
    fakeSetTerminatedCut((flags & TERMINATED_CUT) != 0);
    fakeSetCrtInitResult(DLL_PROCESS_ATTACH, crtResult);
    fakeSetCrtInitResult(DLL_PROCESS_DETACH, crtResult);
    setEnv("PATH", path);
    setEnv("CLASSPATH", classPath);
    addCandidates(root, candidates);
    traceSet(traceOn != 0, offAfter);

    r.result = DllMain(kHandle, reason, nullptr);

    checkHeapsBalanced();
    checkZeroBehindText(g_szInstallPath, sizeof g_szInstallPath, "g_szInstallPath");
    checkTerminated(g_szClassPathEntries, sizeof g_szClassPathEntries, "g_szClassPathEntries");
    r.installPath = g_szInstallPath;
    r.path = envOf("PATH");
    r.classPath = envOf("CLASSPATH");
    r.records = traceRecords();

    if (reason != DLL_PROCESS_ATTACH) {
      // Detach only tears down the run time; thread and unknown notifications do nothing.
      FUZZ_CHECK(r.result == TRUE, "reason %u: result %d", reason, r.result);
      FUZZ_CHECK(r.installPath == earlierRoot && r.path == path && r.classPath == classPath,
                 "reason %u changed the install root or the environment", reason);
      FUZZ_CHECK(r.records.empty(), "reason %u left %zu trace records", reason, r.records.size());
      FUZZ_CHECK(fakeCalls(FAKE_GET_MODULE_FILE_NAME) == 0, "reason %u read the module path",
                 reason);
      FUZZ_CHECK(fakeCrtCalls(DLL_PROCESS_DETACH) == (reason == DLL_PROCESS_DETACH ? 1u : 0u) &&
                     fakeCrtCalls(DLL_PROCESS_ATTACH) == 0,
                 "reason %u: run-time calls", reason);
      continue;
    }

    FUZZ_CHECK(r.result == crtResult, "result %d, the run time's set-up gave %d", r.result,
               crtResult);
    FUZZ_CHECK(fakeErrorMode() == SEM_NOALIGNMENTFAULTEXCEPT && fakeErrorModeCalls() == 1,
               "error mode %u after %lu calls", fakeErrorMode(), fakeErrorModeCalls());
    FUZZ_CHECK(fakeLastModuleQueried() == (HMODULE)kHandle, "module path of another handle");
    FUZZ_CHECK(r.installPath == root, "install root \"%.300s\", expected \"%.300s\"",
               r.installPath.c_str(), root.c_str());

    ExpectedList list = expectedClassPathList(root, candidates, QueryFaults{});
    EnvOutcome want =
        expectedEnvUpdate(root, path, classPath, list.exact ? list.list : g_szClassPathEntries);
    FUZZ_CHECK(r.path == want.path, "PATH \"%.300s\", expected \"%.300s\"",
               shown(r.path.value).c_str(), shown(want.path.value).c_str());
    FUZZ_CHECK(r.classPath == want.classPath, "CLASSPATH \"%.300s\", expected \"%.300s\"",
               shown(r.classPath.value).c_str(), shown(want.classPath.value).c_str());

    if (traceOn && offAfter == 0) {
      // The entry's records come first, its exit carries the flag, and then the update's.
      size_t exitAt = r.records.size();
      for (size_t i = 0; i < r.records.size(); ++i) {
        const OssTraceRecord &rec = r.records[i];
        if (rec.probe == 0x187804DC && rec.kind == OSS_TRACE_EXIT) exitAt = i;
      }
      FUZZ_CHECK(exitAt < r.records.size(), "no exit record of the entry");
      FUZZ_CHECK(r.records[exitAt].exitValue == flag, "entry exit %llu, expected %u",
                 (unsigned long long)r.records[exitAt].exitValue, flag);
      FUZZ_CHECK(dataPointsOf(r.records, 0x187804DC) == entry.points,
                 "the entry's data points differ (%zu, expected %zu, first %u)",
                 dataPointsOf(r.records, 0x187804DC).size(), entry.points.size(),
                 entry.points[0].point);
      for (const OssTraceRecord &rec : r.records) {
        if (rec.probe != 0x187804DC || rec.kind != OSS_TRACE_VAR) continue;
        if (rec.point == 60) {
          FUZZ_CHECK(datumBytes(rec) == entry.modulePathBytes, "point 60 is not the path read");
        }
        if (rec.point == 80) {
          FUZZ_CHECK(datumBytes(rec) == entry.rootBytes, "point 80 is not the root");
        }
      }
      for (size_t i = 0; i < r.records.size(); ++i) {
        bool entryRecord = r.records[i].probe == 0x187804DC;
        FUZZ_CHECK(entryRecord == (i <= exitAt), "record %zu of probe 0x%X out of order", i,
                   r.records[i].probe);
      }
    }
  }

  const Run &off = runs[0], &on = runs[1];
  FUZZ_CHECK(off.result == on.result && off.installPath == on.installPath && off.path == on.path &&
                 off.classPath == on.classPath,
             "trace off and on differ");
  return 0;
}
