// sqloAddThisToPATH with one platform call failing at a time: the first such call, then
// the second, and so on until the routine no longer reaches a call that fails. Whatever
// fails, the variables are either as they were or correctly prefixed, PATH first, and
// every buffer is released exactly once.
#include "envpath_fixture.h"

namespace {

const char kRoot[] = "D:\\apps\\prod";
const char kPrefix[] = "D:\\apps\\prod\\BIN;D:\\apps\\prod\\FUNCTION;";
const char *const kEntries[] = {
    "D:\\apps\\prod\\java\\qrnjava.zip",      "D:\\apps\\prod\\java\\qrnjcc.jar",
    "D:\\apps\\prod\\java\\sqlj.zip",         "D:\\apps\\prod\\bin",
    "D:\\apps\\prod\\tools\\qrnXTrigger.jar", "D:\\apps\\prod\\java\\common.jar",
};

void addEverything() {
  fakeAddDirectory("D:\\apps\\prod\\java");
  fakeAddDirectory("D:\\apps\\prod\\bin");
  for (const char *entry : kEntries) {
    if (strcmp(entry, "D:\\apps\\prod\\bin") != 0) fakeAddFile(entry);
  }
}

// The list when every candidate is present but candidate `absent` (1-based; 0: none).
std::string listWithout(int absent) {
  std::string list = absent == 1 ? "" : ".";
  for (int i = 2; i <= 7; ++i) {
    if (i != absent) list += std::string(";") + kEntries[i - 2];
  }
  return list + ";";
}

struct Scenario {
  const char *name;
  size_t pathLength;
  size_t classPathLength;  // 0: not set
  uint8_t result;          // when no call fails
};

struct FaultKind {
  const char *name;
  FakeCall call;
};

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

// The old CLASSPATH whose new value, with every candidate present, is 32,766 characters.
const size_t kNewClassPathAt = 32766 - 169;  // the whole list is 169 characters
void PrintTo(const FaultKind &k, std::ostream *os) { *os << k.name; }

class AddThisToPathFaultLoopTest
    : public EnvPathTest,
      public ::testing::WithParamInterface<std::tuple<Scenario, FaultKind>> {};

TEST_P(AddThisToPathFaultLoopTest, EveryFailureLeavesConsistentState) {
  const Scenario &s = std::get<0>(GetParam());
  const FaultKind &k = std::get<1>(GetParam());
  const std::string path = valueOfLength(s.pathLength, 'p');
  const std::string classPath = valueOfLength(s.classPathLength, 'c');
  const bool classPathSet = s.classPathLength != 0;

  bool completed = false;
  for (unsigned long n = 1; n <= 64 && !completed; ++n) {
    SCOPED_TRACE(::testing::Message() << k.name << " call " << n << " fails");
    resetProcess();
    addEverything();
    fakeSetEnv("PATH", path.c_str());
    if (classPathSet) fakeSetEnv("CLASSPATH", classPath.c_str());
    fakeFail(k.call, n, 0, ERROR_ACCESS_DENIED);

    const uint8_t result = sqloAddThisToPATH(kRoot);

    completed = fakeCalls(k.call) < n;
    expectHeapsClean();

    const std::string newPath = fakeGetEnv("PATH");
    const bool pathPrefixed = newPath == kPrefix + path;
    EXPECT_TRUE(pathPrefixed || newPath == path) << newPath.substr(0, 80);

    // A failed copy makes its candidate absent; nothing else fails.
    const bool heapCopyFault = k.call == FAKE_MALLOC;
    const std::string list = listWithout(heapCopyFault ? (int)n : 0);
    const std::string newClassPath = fakeGetEnv("CLASSPATH");
    const bool classPathPrefixed = fakeHasEnv("CLASSPATH") && newClassPath == list + classPath;
    const bool classPathAsBefore =
        fakeHasEnv("CLASSPATH") == classPathSet && newClassPath == classPath;
    EXPECT_TRUE(classPathPrefixed || classPathAsBefore) << newClassPath.substr(0, 80);
    if (!pathPrefixed) {
      EXPECT_TRUE(classPathAsBefore);
    }

    if (completed || heapCopyFault) {
      EXPECT_EQ(result, s.result);
    }
    EXPECT_EQ(result == 1, pathPrefixed && classPathPrefixed);

    // A failure leaves exactly one data point; success none. CLASSPATH not set is only
    // noted (point 120 with 203).
    const std::vector<OssTraceRecord> records = traceRecords();
    size_t failurePoints = 0;
    for (const OssTraceRecord &r : records) {
      if (r.probe != PROBE_sqloAddThisToPATH || r.kind != OSS_TRACE_VAR) continue;
      if (r.point == 120 && datumNumber(r, 0) == ERROR_ENVVAR_NOT_FOUND) continue;
      ++failurePoints;
    }
    EXPECT_EQ(failurePoints, result ? 0u : 1u);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().kind, (uint32_t)OSS_TRACE_EXIT);
    EXPECT_EQ(records.back().probe, (uint32_t)PROBE_sqloAddThisToPATH);
    EXPECT_EQ(records.back().exitValue, (uint64_t)result);
  }
  EXPECT_TRUE(completed);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AddThisToPathFaultLoopTest,
    // The new values in allocated buffers, at the longest value that is set; old values
    // in allocated buffers, whose new values are then too long to be set.
    ::testing::Combine(::testing::Values(Scenario{"WorkBuffers", 10, 12, 1},
                                         Scenario{"NewValuesAllocated", 32725, kNewClassPathAt, 1},
                                         Scenario{"OldPathAllocated", 40000, 12, 0},
                                         Scenario{"OldClassPathAllocated", 10, 40000, 0},
                                         Scenario{"ClassPathNotSet", 32725, 0, 1}),
                       ::testing::Values(FaultKind{"LocalAlloc", FAKE_LOCAL_ALLOC},
                                         FaultKind{"EnvironmentRead", FAKE_GET_ENVIRONMENT},
                                         FaultKind{"EnvironmentWrite", FAKE_SET_ENVIRONMENT},
                                         FaultKind{"Malloc", FAKE_MALLOC})),
    [](const auto &info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
