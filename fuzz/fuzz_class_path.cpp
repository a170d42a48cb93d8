// sqloGetClassPathEntries with any root (also past 260 characters, with quotes, forward
// slashes, double-byte characters under code page 932), any candidates on disk, failing
// copies and queries, any output capacity, null arguments, and a second call with another
// root that must be answered from the cache.
// The output buffer has exactly the capacity given, so a write past it is an overrun.
//
// Header: flags, fault kind, fault call, candidates of each root (u16, u16), capacity of
// each call (sel, u16), trace-off count. Texts: root, second root.
#include "fuzz_support.h"
#include "result_codes.h"

namespace {

enum : uint8_t {
  NULL_OUTPUT = 1,
  NULL_ROOT = 2,
  SECOND_CALL = 4,
  PERSISTENT = 8,
  TRACE_SWITCHES_OFF = 16,
  CODE_PAGE_932 = 32,  // else 1252: a root's trail byte 0x5C is then no closing backslash
};

size_t chooseCapacity(uint8_t sel, uint16_t raw, size_t listLength) {
  switch (sel % 3) {
    case 0: {
      long c = (long)listLength + 1 + (long)(raw % 5) - 2;  // around the exact fit
      return c < 1 ? 1 : (size_t)c;
    }
    case 1:
      return 1 + raw % 3000;
    default:
      return ENV_WORK_BUFFER_SIZE;  // what the environment update passes
  }
}

struct Call {
  uint32_t rc = 0;
  std::vector<unsigned char> before;  // the output buffer as it was handed over
  std::vector<unsigned char> out;     // ... and after the call
};

// One call with an output buffer of exactly `capacity` bytes, filled before with a pattern
// that holds no zero byte and no run of one value, and copied before and after the call.
Call call(bool nullOutput, const char *root, size_t capacity) {
  Call c;
  unsigned char *out = nullOutput ? nullptr : new unsigned char[capacity];
  if (out) {
    for (size_t i = 0; i < capacity; ++i) out[i] = (unsigned char)(0x80 | ((i * 37) & 0x7F));
    c.before.assign(out, out + capacity);
  }
  c.rc = sqloGetClassPathEntries((char *)out, root, capacity);
  if (out) {
    c.out.assign(out, out + capacity);
    delete[] out;
  }
  return c;
}

// The output after a call that returned rc for the list: the list and its terminator on
// success, the empty text when too small; nothing else written.
void checkOutput(const Call &c, const std::string &list) {
  size_t needed = list.size() + 1;
  size_t capacity = c.out.size();
  size_t written;
  if (capacity < needed) {
    FUZZ_CHECK(c.rc == RC_BUFFER_TOO_SMALL, "capacity %zu for %zu bytes: rc 0x%X", capacity, needed,
               c.rc);
    FUZZ_CHECK(c.out[0] == 0, "a too-small output is not emptied");
    written = 1;
  } else {
    FUZZ_CHECK(c.rc == RC_OK, "capacity %zu for %zu bytes: rc 0x%X", capacity, needed, c.rc);
    FUZZ_CHECK(memcmp(c.out.data(), list.c_str(), needed) == 0, "output is not the list \"%.300s\"",
               list.c_str());
    written = needed;
  }
  for (size_t i = written; i < capacity; ++i) {
    FUZZ_CHECK(c.out[i] == c.before[i], "output byte %zu behind the text was written", i);
  }
}

// For roots too long for the 260-character bound: the list is still well formed, made
// only of entries that are present, in the candidates' order.
void checkListShape(const std::string &list, const std::string &root, uint16_t bits) {
  std::string base = rootCopyOf(root);
  size_t at = 0;
  if (list.compare(0, 1, ".") == 0) {
    FUZZ_CHECK(presenceOf(bits, 0) == RIGHT_KIND || presenceOf(bits, 0) == RIGHT_KIND_MARKED,
               "\".\" without a java folder");
    at = 1;
  }
  for (int i = 1; i < 7; ++i) {
    std::string entry = ";" + base + kCandidates[i].name;
    if (list.compare(at, entry.size(), entry) == 0) {
      Presence p = presenceOf(bits, i);
      FUZZ_CHECK(p == RIGHT_KIND || p == RIGHT_KIND_MARKED, "candidate %d listed, not present", i);
      at += entry.size();
    }
  }
  FUZZ_CHECK(list.size() == at + (list.empty() ? 0 : 1) && (list.empty() || list.back() == ';'),
             "list not made of present entries and a closing \";\": \"%.300s\"", list.c_str());
}

void checkQueriesShape(const std::vector<std::string> &queries, const std::string &root) {
  std::string base = rootCopyOf(root);
  for (const std::string &q : queries) {
    FUZZ_CHECK(q.size() <= kPathLimit, "a query of %zu characters", q.size());
    bool known = false;
    for (const Candidate &c : kCandidates) known |= q == queryPathOf(base + c.name);
    FUZZ_CHECK(known, "query of an unknown path \"%.300s\"", q.c_str());
  }
}

struct Result {
  Call first, second;
  std::string cache;
  std::vector<std::string> queries;
  std::vector<size_t> crtSizes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  uint8_t flags = in.byte();
  uint8_t faultKind = in.byte() % 4;  // none, copy fails, query fails, none
  unsigned long failAt = 1 + in.byte() % 8;
  uint16_t bits1 = in.u16();
  uint16_t bits2 = in.u16();
  uint8_t capSel1 = in.byte();
  uint16_t capRaw1 = in.u16();
  uint8_t capSel2 = in.byte();
  uint16_t capRaw2 = in.u16();
  uint8_t offSel = in.byte();
  uint32_t offAfter = (flags & TRACE_SWITCHES_OFF) ? 1 + offSel % 4 : 0;
  std::string root1 = in.text();
  std::string root2 = in.text();
  if (root1.size() > 400) root1.resize(400);
  if (root2.size() > 400) root2.resize(400);
  const UINT codePage = (flags & CODE_PAGE_932) ? 932 : 1252;
  fakeSetCodePage(codePage);

  // Two roots that name the same place on disk share one set of candidates.
  std::string base1 = queryPathOf(rootCopyOf(root1)), base2 = queryPathOf(rootCopyOf(root2));
  if (base1.size() == base2.size() && startsWithNoCase(base1, base2)) bits2 = bits1;
  QueryFaults faults;
  if (faultKind == 1 || faultKind == 2) {
    faults = QueryFaults{failAt, (flags & PERSISTENT) != 0, faultKind == 1};
  }
  ExpectedList want1 = expectedClassPathList(root1, bits1, faults);
  size_t cap1 = chooseCapacity(capSel1, capRaw1, want1.list.size());

  Result results[2];
  for (int traceOn = 0; traceOn < 2; ++traceOn) {
    Result &r = results[traceOn];
    fakeReset();
    fakeSetCodePage(codePage);
    memset(g_szClassPathEntries, 0, sizeof g_szClassPathEntries);
    addCandidates(root1, bits1);
    addCandidates(root2, bits2);
    if (faults.failAt != 0) {
      fakeFail(faults.beforeQuery ? FAKE_MALLOC : FAKE_GET_FILE_ATTRIBUTES, faults.failAt,
               INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED, faults.persistent);
    }
    traceSet(traceOn != 0, offAfter);

    r.first = call(flags & NULL_OUTPUT, (flags & NULL_ROOT) ? nullptr : root1.c_str(), cap1);
    checkTerminated(g_szClassPathEntries, sizeof g_szClassPathEntries, "g_szClassPathEntries");
    std::string cacheAfterFirst = g_szClassPathEntries;
    std::vector<std::string> queriesAfterFirst = fakeAttributeQueries();
    unsigned long attemptsAfterFirst = fakeCalls(FAKE_MALLOC);

    if ((flags & (NULL_OUTPUT | NULL_ROOT)) != 0) {
      FUZZ_CHECK(r.first.rc == RC_NULL_ARGUMENT, "null argument: rc 0x%X", r.first.rc);
      // A null root with an output: the output is as it was handed over, byte for byte.
      if (!(flags & NULL_OUTPUT)) {
        FUZZ_CHECK(r.first.out.size() == cap1 && r.first.out == r.first.before,
                   "output written on a null root");
      }
      FUZZ_CHECK(cacheAfterFirst.empty() && queriesAfterFirst.empty(),
                 "null argument: the cache or the file system was touched");
    } else {
      std::string list = want1.exact ? want1.list : cacheAfterFirst;
      if (want1.exact) {
        FUZZ_CHECK(cacheAfterFirst == want1.list, "list \"%.300s\", expected \"%.300s\"",
                   cacheAfterFirst.c_str(), want1.list.c_str());
        FUZZ_CHECK(queriesAfterFirst == want1.queries, "%zu queries, expected %zu",
                   queriesAfterFirst.size(), want1.queries.size());
      } else {
        checkListShape(cacheAfterFirst, root1, bits1);
        checkQueriesShape(queriesAfterFirst, root1);
      }
      checkOutput(r.first, list);
    }

    if (flags & SECOND_CALL) {
      ExpectedList want2 = expectedClassPathList(root2, bits2, faults, attemptsAfterFirst);
      size_t cap2 = chooseCapacity(capSel2, capRaw2, want2.list.size());
      r.second = call(false, root2.c_str(), cap2);
      std::string cache = g_szClassPathEntries;
      std::vector<std::string> queries = fakeAttributeQueries();
      if (!cacheAfterFirst.empty()) {
        // Once built, the list is the answer for any root, without the file system.
        FUZZ_CHECK(cache == cacheAfterFirst && queries == queriesAfterFirst,
                   "a filled cache was rebuilt");
        checkOutput(r.second, cacheAfterFirst);
      } else if (want2.exact) {
        std::vector<std::string> newQueries(queries.begin() + (long)queriesAfterFirst.size(),
                                            queries.end());
        FUZZ_CHECK(cache == want2.list, "second list \"%.300s\", expected \"%.300s\"",
                   cache.c_str(), want2.list.c_str());
        FUZZ_CHECK(newQueries == want2.queries, "second call: %zu queries, expected %zu",
                   newQueries.size(), want2.queries.size());
        checkOutput(r.second, want2.list);
      } else {
        checkListShape(cache, root2, bits2);
        checkOutput(r.second, cache);
      }
    }
    r.cache = g_szClassPathEntries;
    r.queries = fakeAttributeQueries();
    r.crtSizes = fakeCrtHeap().sizes;
    checkHeapsBalanced();
  }

  const Result &off = results[0], &on = results[1];
  FUZZ_CHECK(off.first.rc == on.first.rc && off.first.out == on.first.out &&
                 off.second.rc == on.second.rc && off.second.out == on.second.out &&
                 off.cache == on.cache && off.queries == on.queries && off.crtSizes == on.crtSizes,
             "trace off and on differ");
  return 0;
}
