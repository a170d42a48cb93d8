// sqloAddThisToPATH: the new PATH and CLASSPATH, the cases that change nothing, every
// failure and its record, and which buffer each value went to.
#include <ctype.h>

#include "envpath_fixture.h"

namespace {

const char kRoot[] = "D:\\apps\\prod";
const char kPrefix[] = "D:\\apps\\prod\\BIN;D:\\apps\\prod\\FUNCTION;";
// With a "java" and a "bin" directory under the root.
const char kList[] = ".;D:\\apps\\prod\\bin;";

void addJavaAndBin() {
  fakeAddDirectory("D:\\apps\\prod\\java");
  fakeAddDirectory("D:\\apps\\prod\\bin");
}

std::string upper(std::string text) {
  for (char &c : text) c = (char)toupper((unsigned char)c);
  return text;
}

using AddThisToPathTest = EnvPathTest;

// The old values are wide text and pass through untouched, also where the code page cannot
// show them; the root and the list are 8-bit text of the code page.
struct ComposeCase {
  const char *name;
  UINT codePage;
  const char *root;          // 8-bit
  const char *oldPath;       // UTF-8
  const char *oldClassPath;  // UTF-8
};

void PrintTo(const ComposeCase &c, std::ostream *os) { *os << c.name; }

class AddThisToPathComposeTest : public EnvPathTest,
                                 public ::testing::WithParamInterface<ComposeCase> {};

TEST_P(AddThisToPathComposeTest, PutsFoldersInFrontOfPathAndListInFrontOfClassPath) {
  const ComposeCase &c = GetParam();
  const std::string root = c.root;
  fakeSetCodePage(c.codePage);
  fakeAddDirectory((root + "\\java").c_str());
  fakeAddDirectory((root + "\\bin").c_str());
  fakeSetEnvW("PATH", fakeUtf16(c.oldPath));
  fakeSetEnvW("CLASSPATH", fakeUtf16(c.oldClassPath));

  EXPECT_EQ(sqloAddThisToPATH(c.root), 1);

  EXPECT_EQ(fakeGetEnvW("PATH"),
            fakeWiden(root + "\\BIN;" + root + "\\FUNCTION;") + fakeUtf16(c.oldPath));
  EXPECT_EQ(fakeGetEnvW("CLASSPATH"),
            fakeWiden(".;" + root + "\\bin;") + fakeUtf16(c.oldClassPath));
  EXPECT_EQ(fakeLocalHeap().allocs, 0u);
  EXPECT_EQ(traceSummaryOf(PROBE_sqloAddThisToPATH),
            (std::vector<std::string>{"sqloAddThisToPATH entry", "sqloAddThisToPATH exit 1"}));
  EXPECT_EQ(traceSummaryOf(PROBE_sqloGetClassPathEntries),
            (std::vector<std::string>{"sqloGetClassPathEntries entry",
                                      "sqloGetClassPathEntries exit 0"}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AddThisToPathComposeTest,
    ::testing::Values(ComposeCase{"Plain", 1252, kRoot, "C:\\WINDOWS", "C:\\lib\\x.jar"},
                      // Cyrillic, CJK, a full-width backslash and Ā: none has a form in 1252, and
                      // the last two have look-alikes that name other folders.
                      ComposeCase{"OldValuesOutsideCodePage", 1252, kRoot,
                                  "C:\\Программы\\bin;C:\\中文\\bin;C:\\a＼b;C:\\Āy;C:\\WINDOWS",
                                  "C:\\Программы\\x.jar;C:\\中文\\y.jar;C:\\a＼b\\z.jar"},
                      // D:\\表 in 932: its trail byte 5C is no separator; 日本 is kept whole.
                      ComposeCase{"DoubleByteRoot", 932, "D:\\\x95\x5C",
                                  "C:\\日本\\bin;C:\\WINDOWS", "C:\\日本\\x.jar"},
                      ComposeCase{"DoubleByteOldValuesWithLookAlikes", 932, kRoot,
                                  "C:\\Āy;C:\\Привет", "C:\\Āy\\w.jar"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AddThisToPathTest, SecondCallFindsThePrefixAndChangesNothing) {
  addJavaAndBin();
  fakeSetEnv("PATH", "C:\\WINDOWS");
  ASSERT_EQ(sqloAddThisToPATH(kRoot), 1);
  const std::string path = fakeGetEnv("PATH");
  const std::string classPath = fakeGetEnv("CLASSPATH");

  EXPECT_EQ(sqloAddThisToPATH(kRoot), 1);

  EXPECT_EQ(fakeGetEnv("PATH"), path);
  EXPECT_EQ(fakeGetEnv("CLASSPATH"), classPath);
  EXPECT_EQ(fakeEnvWrites("PATH"), 1u);
  EXPECT_EQ(fakeEnvWrites("CLASSPATH"), 1u);
}

// The work buffers outlive a call, and a clear zeroes only what was written: what longer
// values left there must not show behind shorter ones composed there later.
TEST_F(AddThisToPathTest, ShorterValuesAfterLongerOnesComposeExactly) {
  addJavaAndBin();
  fakeSetEnv("PATH", valueOfLength(30000, 'p').c_str());
  fakeSetEnv("CLASSPATH", valueOfLength(30000, 'c').c_str());
  ASSERT_EQ(sqloAddThisToPATH(kRoot), 1);
  ASSERT_EQ(fakeGetEnv("PATH").size(), 30000 + strlen(kPrefix));

  // Another root, so that PATH is composed again; the list is the one cached.
  fakeSetEnv("PATH", "C:\\W");
  fakeSetEnv("CLASSPATH", "C:\\x.jar");
  EXPECT_EQ(sqloAddThisToPATH("E:\\r"), 1);

  EXPECT_EQ(fakeGetEnv("PATH"), "E:\\r\\BIN;E:\\r\\FUNCTION;C:\\W");
  EXPECT_EQ(fakeGetEnv("CLASSPATH"), std::string(kList) + "C:\\x.jar");
}

// ---- PATH already begins with the root: nothing is done --------------------------------

struct AlreadyDoneCase {
  const char *name;
  const char *root;
  const char *path;
  UINT codePage = 1252;
};

void PrintTo(const AlreadyDoneCase &c, std::ostream *os) { *os << c.name; }

class AddThisToPathAlreadyDoneTest : public EnvPathTest,
                                     public ::testing::WithParamInterface<AlreadyDoneCase> {};

TEST_P(AddThisToPathAlreadyDoneTest, NothingChangesAndClassPathIsNotExamined) {
  const AlreadyDoneCase &c = GetParam();
  fakeSetCodePage(c.codePage);
  addJavaAndBin();
  fakeSetEnv("PATH", c.path);
  fakeSetEnv("CLASSPATH", "C:\\lib\\x.jar");

  EXPECT_EQ(sqloAddThisToPATH(c.root), 1);

  EXPECT_EQ(fakeGetEnv("PATH"), c.path);
  EXPECT_EQ(fakeGetEnv("CLASSPATH"), "C:\\lib\\x.jar");
  EXPECT_EQ(fakeEnvWrites("PATH"), 0u);
  EXPECT_EQ(fakeEnvReads("CLASSPATH"), 0u);
  EXPECT_EQ(fakeEnvWrites("CLASSPATH"), 0u);
  EXPECT_TRUE(fakeAttributeQueries().empty());
  EXPECT_EQ(traceSummary(),
            (std::vector<std::string>{"sqloAddThisToPATH entry", "sqloAddThisToPATH exit 1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AddThisToPathAlreadyDoneTest,
    ::testing::Values(
        AlreadyDoneCase{"SameCase", "D:\\apps\\prod", "D:\\apps\\prod\\BIN;C:\\WINDOWS"},
        AlreadyDoneCase{"OtherCase", "D:\\apps\\prod", "d:\\APPS\\Prod\\bin;C:\\WINDOWS"},
        AlreadyDoneCase{"RootIsWholePath", "D:\\apps\\prod", "D:\\APPS\\PROD"},
        AlreadyDoneCase{"TextualPrefix", "C:\\A", "C:\\AB\\x"},
        AlreadyDoneCase{"EmptyRoot", "", "C:\\WINDOWS"},
        AlreadyDoneCase{"DoubleByteRoot", "D:\\\x95\x5C", "d:\\\x95\x5C\\bin;C:\\WINDOWS", 932}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- CLASSPATH -------------------------------------------------------------------------

TEST_F(AddThisToPathTest, ClassPathNotSetBecomesTheListAlone) {
  addJavaAndBin();
  fakeSetEnv("PATH", "C:\\WINDOWS");

  EXPECT_EQ(sqloAddThisToPATH(kRoot), 1);

  EXPECT_EQ(fakeGetEnv("CLASSPATH"), kList);
  std::vector<OssTraceRecord> notSet = tracePoints(PROBE_sqloAddThisToPATH, 120);
  ASSERT_EQ(notSet.size(), 1u);
  EXPECT_EQ(notSet[0].data[0].size, 4u);
  EXPECT_EQ(datumNumber(notSet[0], 0), 203u);
  EXPECT_EQ(traceSummaryOf(PROBE_sqloAddThisToPATH).back(), "sqloAddThisToPATH exit 1");
}

class AddThisToPathEmptyListTest : public EnvPathTest,
                                   public ::testing::WithParamInterface<const char *> {};

TEST_P(AddThisToPathEmptyListTest, ClassPathUnchanged) {
  const char *classPath = GetParam();
  fakeSetEnv("PATH", "C:\\WINDOWS");
  fakeSetEnv("CLASSPATH", classPath);

  EXPECT_EQ(sqloAddThisToPATH(kRoot), 1);

  EXPECT_EQ(fakeGetEnv("PATH"), std::string(kPrefix) + "C:\\WINDOWS");
  EXPECT_EQ(fakeHasEnv("CLASSPATH"), classPath != nullptr);
  if (classPath) {
    EXPECT_EQ(fakeGetEnv("CLASSPATH"), classPath);
  }
  EXPECT_EQ(fakeEnvWrites("CLASSPATH"), 0u);
}

INSTANTIATE_TEST_SUITE_P(SetOrNot, AddThisToPathEmptyListTest,
                         ::testing::Values("C:\\lib\\x.jar", (const char *)nullptr));

struct ClassPathCase {
  const char *name;
  std::string old;
  bool rewritten;
};

void PrintTo(const ClassPathCase &c, std::ostream *os) { *os << c.name; }

class AddThisToPathClassPathTest : public EnvPathTest,
                                   public ::testing::WithParamInterface<ClassPathCase> {};

TEST_P(AddThisToPathClassPathTest, RewrittenUnlessItBeginsWithTheList) {
  const ClassPathCase &c = GetParam();
  addJavaAndBin();
  fakeSetEnv("PATH", "C:\\WINDOWS");
  fakeSetEnv("CLASSPATH", c.old.c_str());

  EXPECT_EQ(sqloAddThisToPATH(kRoot), 1);

  EXPECT_EQ(fakeGetEnv("CLASSPATH"), c.rewritten ? kList + c.old : c.old);
  EXPECT_EQ(fakeEnvWrites("CLASSPATH"), c.rewritten ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AddThisToPathClassPathTest,
    ::testing::Values(ClassPathCase{"Other", "C:\\lib\\x.jar", true},
                      ClassPathCase{"BeginsWithList", std::string(kList) + "C:\\x.jar", false},
                      ClassPathCase{"BeginsWithListOtherCase", upper(kList) + "C:\\x.jar", false},
                      ClassPathCase{"IsTheList", kList, false},
                      ClassPathCase{"ShorterThanListAndItsPrefix", ".;", true},
                      ClassPathCase{"OneShorterThanList", ".;D:\\apps\\prod\\bin", true}),
    [](const auto &info) { return std::string(info.param.name); });

// Both prefix tests compare wide text, so under code page 932 a trail byte is never taken
// for a letter: C:\ア (83 41) is no prefix of C:\ヂ (83 61), in PATH or in CLASSPATH, while
// the ASCII letters beside them still fold.
TEST_F(EnvPathTest, DoubleByteTrailBytesAreNoLettersInThePrefixTests) {
  fakeSetCodePage(932);
  const char kRootDi[] = "C:\\\x83\x61";
  fakeAddDirectory("C:\\\x83\x61\\java");
  fakeAddDirectory("C:\\\x83\x61\\bin");
  const std::string list = ".;C:\\\x83\x61\\bin;";
  const std::string pathOfA = "C:\\\x83\x41\\BIN;C:\\WINDOWS";
  const std::string classPathOfA = ".;C:\\\x83\x41\\bin;C:\\x.jar";
  fakeSetEnv("PATH", pathOfA.c_str());
  fakeSetEnv("CLASSPATH", classPathOfA.c_str());
  EXPECT_EQ(sqloAddThisToPATH(kRootDi), 1);
  EXPECT_EQ(fakeGetEnv("PATH"),
            std::string(kRootDi) + "\\BIN;" + kRootDi + "\\FUNCTION;" + pathOfA);
  EXPECT_EQ(fakeGetEnv("CLASSPATH"), list + classPathOfA);

  const std::string classPathOfDi = ".;c:\\\x83\x61\\BIN;C:\\x.jar";
  fakeSetEnv("PATH", "C:\\WINDOWS");
  fakeSetEnv("CLASSPATH", classPathOfDi.c_str());
  EXPECT_EQ(sqloAddThisToPATH(kRootDi), 1);
  EXPECT_EQ(fakeGetEnv("CLASSPATH"), classPathOfDi);
}

// ---- which buffer holds each value -----------------------------------------------------

struct BufferCase {
  const char *name;
  const char *variable;        // the long one; the other is short
  size_t length;               // of its old value
  std::vector<size_t> allocs;  // characters asked of the local heap, in order
  bool refused = false;        // its new value is longer than any handed to the platform
  const char *root = kRoot;
  UINT codePage = 1252;
};

// 12 bytes, 11 characters in code page 932: sizes count the characters.
const char kDoubleByteRoot[] = "D:\\apps\\pr\x95\x5C";

void PrintTo(const BufferCase &c, std::ostream *os) { *os << c.name; }

class AddThisToPathBufferTest : public EnvPathTest,
                                public ::testing::WithParamInterface<BufferCase> {};

// PATH: newSize = 2 * 12 + length + 18, the new value 3 shorter. CLASSPATH: newSize =
// length + 19 + 1, the new value 1 shorter. With the double-byte root of 11 characters
// each of them is 2 and 1 less. A new value of more than 32,766 characters is
// refused as a failed set would be: the fake would take it, so only the routine's own
// check keeps the old value.
TEST_P(AddThisToPathBufferTest, SameTextWhicheverBuffer) {
  const BufferCase &c = GetParam();
  const bool longPath = strcmp(c.variable, "PATH") == 0;
  const std::string path = longPath ? valueOfLength(c.length, 'p') : "C:\\WINDOWS";
  const std::string classPath = longPath ? "C:\\lib\\x.jar" : valueOfLength(c.length, 'c');
  const std::string root = c.root;
  const std::string prefix = root + "\\BIN;" + root + "\\FUNCTION;";
  const std::string list = ".;" + root + "\\bin;";
  fakeSetCodePage(c.codePage);
  fakeAddDirectory((root + "\\java").c_str());
  fakeAddDirectory((root + "\\bin").c_str());
  fakeSetEnv("PATH", path.c_str());
  fakeSetEnv("CLASSPATH", classPath.c_str());
  // An empty value reads as 0 and leaves the last error alone: a stale one must not count.
  SetLastError(ERROR_ALREADY_EXISTS);

  EXPECT_EQ(sqloAddThisToPATH(c.root), c.refused ? 0 : 1);

  const bool pathRefused = c.refused && longPath;
  EXPECT_EQ(fakeGetEnv("PATH"), pathRefused ? path : prefix + path);
  EXPECT_EQ(fakeGetEnv("CLASSPATH"), c.refused ? classPath : list + classPath);
  EXPECT_EQ(localCharactersAsked(), c.allocs);
  EXPECT_LE(fakeLongestEnvWrite(), 32766u);
  std::vector<std::string> expected = {"sqloAddThisToPATH entry"};
  if (c.refused)
    expected.push_back(pathRefused ? "sqloAddThisToPATH point 70" : "sqloAddThisToPATH point 170");
  expected.push_back(c.refused ? "sqloAddThisToPATH exit 0" : "sqloAddThisToPATH exit 1");
  EXPECT_EQ(traceSummaryOf(PROBE_sqloAddThisToPATH), expected);
  if (pathRefused) {
    EXPECT_EQ(fakeEnvReads("CLASSPATH"), 0u);
  }
  for (const OssTraceRecord &r : traceRecords()) {
    if (r.kind != OSS_TRACE_VAR) continue;
    EXPECT_EQ(r.data[0].size, 1u);
    EXPECT_EQ(datumNumber(r, 0), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AddThisToPathBufferTest,
    ::testing::Values(
        BufferCase{"PathEmpty", "PATH", 0, {}},
        BufferCase{"PathReadFits", "PATH", 32765, {32807}, true},
        BufferCase{"PathReadDoesNotFit", "PATH", 32766, {32767, 32808}, true},
        BufferCase{"NewPathFits", "PATH", 32724, {}},
        BufferCase{"NewPathDoesNotFit", "PATH", 32725, {32767}},
        BufferCase{"NewPathLongestValue", "PATH", 32727, {32769}},
        BufferCase{"NewPathOneTooLong", "PATH", 32728, {32770}, true},
        BufferCase{"PathPastPlatformLimit", "PATH", 70000, {70001, 70042}, true},
        BufferCase{"ClassPathEmpty", "CLASSPATH", 0, {}},
        BufferCase{"ClassPathReadFits", "CLASSPATH", 32765, {32785}, true},
        BufferCase{"ClassPathReadDoesNotFit", "CLASSPATH", 32766, {32767, 32786}, true},
        BufferCase{"NewClassPathFits", "CLASSPATH", 32746, {}},
        BufferCase{"NewClassPathLongestValue", "CLASSPATH", 32747, {32767}},
        BufferCase{"NewClassPathOneTooLong", "CLASSPATH", 32748, {32768}, true},
        BufferCase{"ClassPathPastPlatformLimit", "CLASSPATH", 70000, {70001, 70020}, true},
        BufferCase{"DoubleByteRootNewPathFits", "PATH", 32726, {}, false, kDoubleByteRoot, 932},
        BufferCase{
            "DoubleByteRootNewPathDoesNotFit", "PATH", 32727, {32767}, false, kDoubleByteRoot, 932},
        BufferCase{"DoubleByteRootNewPathLongestValue",
                   "PATH",
                   32729,
                   {32769},
                   false,
                   kDoubleByteRoot,
                   932},
        BufferCase{
            "DoubleByteRootNewPathOneTooLong", "PATH", 32730, {32770}, true, kDoubleByteRoot, 932},
        BufferCase{
            "DoubleByteRootNewClassPathFits", "CLASSPATH", 32747, {}, false, kDoubleByteRoot, 932},
        BufferCase{"DoubleByteRootNewClassPathLongestValue",
                   "CLASSPATH",
                   32748,
                   {32767},
                   false,
                   kDoubleByteRoot,
                   932}),
    [](const auto &info) { return std::string(info.param.name); });

// A PATH too long to be set stops the routine there: the long CLASSPATH is not even read.
TEST_F(AddThisToPathTest, BothPastPlatformLimitStopAtPath) {
  const std::string path = valueOfLength(70000, 'p');
  const std::string classPath = valueOfLength(70000, 'c');
  addJavaAndBin();
  fakeSetEnv("PATH", path.c_str());
  fakeSetEnv("CLASSPATH", classPath.c_str());

  EXPECT_EQ(sqloAddThisToPATH(kRoot), 0);

  EXPECT_EQ(fakeGetEnv("PATH"), path);
  EXPECT_EQ(fakeGetEnv("CLASSPATH"), classPath);
  EXPECT_EQ(fakeEnvWrites("PATH"), 0u);
  EXPECT_EQ(fakeEnvReads("CLASSPATH"), 0u);
  EXPECT_EQ(localCharactersAsked(), (std::vector<size_t>{70001, 70042}));
}

// Another thread shortened a variable between its two reads: the shorter value is the old
// one, and the new value, which now fits, is composed in the work area behind what goes in
// front of it, where the first read left the platform's leftovers of the long one.
struct ShrunkCase {
  const char *name;
  const char *variable;
  unsigned long reread;  // which read of the environment is the second of that variable
};

void PrintTo(const ShrunkCase &c, std::ostream *os) { *os << c.name; }

class AddThisToPathShrunkTest : public EnvPathTest,
                                public ::testing::WithParamInterface<ShrunkCase> {};

TEST_P(AddThisToPathShrunkTest, ShorterValueIsUsedAsRead) {
  const ShrunkCase &c = GetParam();
  const bool path = strcmp(c.variable, "PATH") == 0;
  addJavaAndBin();
  fakeSetEnv("PATH", path ? valueOfLength(40000, 'p').c_str() : "C:\\WINDOWS");
  fakeSetEnv("CLASSPATH", path ? "C:\\lib\\x.jar" : valueOfLength(40000, 'c').c_str());
  fakeChangeEnvBeforeRead(c.reread, c.variable, "C:\\short");

  EXPECT_EQ(sqloAddThisToPATH(kRoot), 1);

  EXPECT_EQ(fakeGetEnv("PATH"), std::string(kPrefix) + (path ? "C:\\short" : "C:\\WINDOWS"));
  EXPECT_EQ(fakeGetEnv("CLASSPATH"), std::string(kList) + (path ? "C:\\lib\\x.jar" : "C:\\short"));
  EXPECT_EQ(localCharactersAsked(), (std::vector<size_t>{40001}));
}

INSTANTIATE_TEST_SUITE_P(Rows, AddThisToPathShrunkTest,
                         ::testing::Values(ShrunkCase{"Path", "PATH", 2},
                                           ShrunkCase{"ClassPath", "CLASSPATH", 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- failures --------------------------------------------------------------------------

struct FailureCase {
  const char *name;
  size_t pathLength;       // 0: not set
  size_t classPathLength;  // 0: not set
  FakeCall faultCall;
  unsigned long faultAt;           // 0: no fault
  unsigned long changeBeforeRead;  // 0: no change; else the variable grows to changeLength
  const char *changeName;
  size_t changeLength;
  uint32_t point;
  uint64_t value;
  uint64_t valueSize;
  bool pathWritten;  // the new PATH stands afterwards
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

const DWORD kFaultError = ERROR_ACCESS_DENIED;

std::vector<FailureCase> failureCases() {
  const FakeCall none = FAKE_CALL_KINDS;
  const FakeCall read = FAKE_GET_ENVIRONMENT;
  const FakeCall set = FAKE_SET_ENVIRONMENT;
  const FakeCall alloc = FAKE_LOCAL_ALLOC;
  return {
      {"PathNotSet", 0, 12, none, 0, 0, nullptr, 0, 20, 203, 4, false},
      {"PathUnreadable", 10, 12, read, 1, 0, nullptr, 0, 20, kFaultError, 4, false},
      {"OldPathNoMemory", 40000, 12, alloc, 1, 0, nullptr, 0, 30, 40001, 4, false},
      {"PathRereadFails", 40000, 12, read, 2, 0, nullptr, 0, 40, kFaultError, 4, false},
      {"PathGrewBeforeReread", 40000, 12, none, 0, 2, "PATH", 50000, 40, 234, 4, false},
      {"NewPathNoMemory", 32765, 12, alloc, 1, 0, nullptr, 0, 50, 0, 1, false},
      {"NewPathNoMemoryAfterOldPath", 40000, 12, alloc, 2, 0, nullptr, 0, 50, 0, 1, false},
      {"SettingPathFails", 10, 12, set, 1, 0, nullptr, 0, 70, 1, 1, false},
      {"ClassPathUnreadable", 10, 12, read, 2, 0, nullptr, 0, 120, kFaultError, 4, true},
      {"OldClassPathNoMemory", 10, 40000, alloc, 1, 0, nullptr, 0, 130, 40001, 4, true},
      {"ClassPathRereadFails", 10, 40000, read, 3, 0, nullptr, 0, 140, kFaultError, 4, true},
      {"ClassPathGrewBeforeReread", 10, 40000, none, 0, 3, "CLASSPATH", 50000, 140, 234, 4, true},
      {"NewClassPathNoMemory", 10, 32765, alloc, 1, 0, nullptr, 0, 150, 0, 1, true},
      {"NewClassPathNoMemoryAfterOld", 10, 40000, alloc, 2, 0, nullptr, 0, 150, 0, 1, true},
      {"SettingClassPathFails", 10, 12, set, 2, 0, nullptr, 0, 170, 1, 1, true},
  };
}

class AddThisToPathFailureTest : public EnvPathTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AddThisToPathFailureTest, RecordsPointFailsAndKeepsWhatWasSet) {
  const FailureCase &c = GetParam();
  const std::string path = valueOfLength(c.pathLength, 'p');
  const std::string classPath = valueOfLength(c.classPathLength, 'c');
  addJavaAndBin();
  if (c.pathLength) fakeSetEnv("PATH", path.c_str());
  if (c.classPathLength) fakeSetEnv("CLASSPATH", classPath.c_str());
  if (c.faultAt) fakeFail(c.faultCall, c.faultAt, 0, kFaultError);
  std::string grown;
  if (c.changeBeforeRead) {
    grown = valueOfLength(c.changeLength, 'g');
    fakeChangeEnvBeforeRead(c.changeBeforeRead, c.changeName, grown.c_str());
  }
  const bool pathGrew = c.changeName && strcmp(c.changeName, "PATH") == 0;
  const bool classPathGrew = c.changeName && strcmp(c.changeName, "CLASSPATH") == 0;

  EXPECT_EQ(sqloAddThisToPATH(kRoot), 0);

  if (c.pathWritten) {
    EXPECT_EQ(fakeGetEnv("PATH"), kPrefix + path);
  } else {
    EXPECT_EQ(fakeHasEnv("PATH"), c.pathLength != 0);
    EXPECT_EQ(fakeGetEnv("PATH"), pathGrew ? grown : c.pathLength ? path : "");
    // Without a new PATH, CLASSPATH is not even read.
    EXPECT_EQ(fakeEnvReads("CLASSPATH"), 0u);
  }
  EXPECT_EQ(fakeGetEnv("CLASSPATH"), classPathGrew ? grown : classPath);

  std::vector<std::string> expected = {"sqloAddThisToPATH entry"};
  if (c.pathWritten) {
    expected.push_back("sqloGetClassPathEntries entry");
    expected.push_back("sqloGetClassPathEntries exit 0");
  }
  expected.push_back("sqloAddThisToPATH point " + std::to_string(c.point));
  expected.push_back("sqloAddThisToPATH exit 0");
  EXPECT_EQ(traceSummary(), expected);
  std::vector<OssTraceRecord> point = tracePoints(PROBE_sqloAddThisToPATH, c.point);
  ASSERT_EQ(point.size(), 1u);
  EXPECT_EQ(point[0].count, 1u);
  EXPECT_EQ(point[0].data[0].size, c.valueSize);
  EXPECT_EQ(datumNumber(point[0], 0), c.value);
}

INSTANTIATE_TEST_SUITE_P(Rows, AddThisToPathFailureTest, ::testing::ValuesIn(failureCases()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
