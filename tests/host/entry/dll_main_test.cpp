// DllMain: the reasons, the install root derived from the module path, the records of the
// entry and the environment update that every process attach runs.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry/entry.h"
#include "envpath/envpath.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "trace_reader.h"

namespace {

const HINSTANCE kModule = (HINSTANCE)(uintptr_t)0x7FF610000000ull;
LPVOID const kReserved = (LPVOID)(uintptr_t)0x1234;

// The stack below the caller is left full of non-zero bytes, so a buffer of a later call
// that is not cleared shows them.
__attribute__((noinline)) void dirtyStack() {
  volatile unsigned char junk[16384];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0xAB;
}

std::string zeroPadded(const std::string &text, size_t size) {
  std::string bytes = text;
  bytes.resize(size, '\0');
  return bytes;
}

class DllMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeReset();
    g_hModule = nullptr;
    memset(g_szInstallPath, 0, sizeof g_szInstallPath);
    memset(g_szClassPathEntries, 0, sizeof g_szClassPathEntries);
    traceStart(true);
  }
  void TearDown() override {
    FakeHeapStats local = fakeLocalHeap();
    FakeHeapStats crt = fakeCrtHeap();
    EXPECT_EQ(local.live, 0u);
    EXPECT_EQ(local.badFrees, 0u);
    EXPECT_EQ(crt.live, 0u);
    EXPECT_EQ(crt.badFrees, 0u);
    traceStart(false);
  }
};

// ---- the module path and the install root ---------------------------------------------

const DWORD kReadError = 0x1F;

struct ModulePathCase {
  const char *name;
  std::string modulePath;  // UTF-8; empty: the read fails with faultResult and faultError
  const char *root;        // 8-bit; null: the install root stays as it was
  std::vector<uint32_t> points;
  uint64_t exitValue;
  uint32_t pointError = kReadError;  // point 50's value
  DWORD faultResult = 0;
  DWORD faultError = kReadError;
  bool terminatedCut = false;  // a cut path ends in a terminator, as on current Windows
  UINT codePage = 1252;
};

void PrintTo(const ModulePathCase &c, std::ostream *os) { *os << c.name; }

const char kPreviousRoot[] = "E:\\prev";

// A module path of exactly `length` characters (at least 170) whose root is D: and 150 a.
std::string modulePathOfLength(size_t length) {
  return "D:\\" + std::string(150, 'a') + "\\" + std::string(length - 162, 'b') + "\\lib.dll";
}
const std::string kLongRoot = "D:\\" + std::string(150, 'a');

std::string repeated(const char *text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}
// 122 times 表 (95 5C in code page 932): 122 characters, 244 bytes.
const std::string kDoubleByteFolder = repeated("表", 122);
const std::string kDoubleByteRoot = "D:\\" + repeated("\x95\x5C", 122);

std::vector<ModulePathCase> modulePathCases() {
  return {
      {"UnderBin", "D:\\apps\\prod\\BIN\\lib.dll", "D:\\apps\\prod", {60, 80}, 1},
      {"DriveOnlyRoot", "C:\\BIN\\lib.dll", "C:", {60, 80}, 1},
      {"ForwardSlashIsNoSeparator", "D:\\x\\apps/prod\\lib.dll", "D:\\x", {60, 80}, 1},
      {"DirectlyUnderDriveRoot", "C:\\lib.dll", nullptr, {60, 90}, 1},
      // Roots that name their folder for every reader: Windows' own form of a module loaded
      // from a share, 8.3 names, steps, a dot inside a name, forward slashes.
      {"UncRoot", "\\\\srv\\share\\q\\BIN\\lib.dll", "\\\\srv\\share\\q", {60, 80}, 1},
      {"UncShareIsTheRoot", "\\\\srv\\share\\BIN\\lib.dll", "\\\\srv\\share", {60, 80}, 1},
      {"ShortNames", "C:\\PROGRA~1\\QRN\\BIN\\lib.dll", "C:\\PROGRA~1\\QRN", {60, 80}, 1},
      {"DotDotStep", "C:\\x\\..\\q\\BIN\\lib.dll", "C:\\x\\..\\q", {60, 80}, 1},
      {"DotStep", "C:\\.\\q\\BIN\\lib.dll", "C:\\.\\q", {60, 80}, 1},
      {"DotInsideAName", "C:\\q4.d\\BIN.\\lib.dll", "C:\\q4.d", {60, 80}, 1},
      {"ForwardSlashesInTheRoot", "C:/q/x\\BIN\\lib.dll", "C:/q/x", {60, 80}, 1},
      // Roots that name another folder, or none: C:\q4. is read as C:\q4 by every program,
      // and Wine gives a module loaded from \\srv\share as UNC\srv\share\...
      {"TrailingDot", "C:\\q4.\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"TrailingSpace", "C:\\q4 \\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"TrailingDotHigherUp", "C:\\a.\\q\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"ThreeDots", "C:\\...\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"TrailingDotBehindForwardSlash",
       "C:/q4./x\\BIN\\lib.dll",
       nullptr,
       {50},
       0,
       ERROR_INVALID_NAME},
      {"TrailingDotShare", "\\\\srv\\share.\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"WineUncForm", "UNC\\srv\\share\\q\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"RelativeRoot", "q\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"DriveRelativeRoot", "C:q\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"RootedWithoutDrive", "\\q\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"ServerWithoutShare", "\\\\srv\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"DevicePath", "\\\\?\\C:\\q4\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_INVALID_NAME},
      {"NoBackslash", "lib.dll", nullptr, {60}, 0},
      {"ForwardSlashesOnly", "D:/apps/prod/BIN/lib.dll", nullptr, {60}, 0},
      {"Length260", modulePathOfLength(260), kLongRoot.c_str(), {60, 80}, 1},
      // Cut by the read: a path that fills the buffer is no path, so the read failed.
      {"Length261", modulePathOfLength(261), nullptr, {50}, 0, ERROR_INSUFFICIENT_BUFFER},
      {"Length300", modulePathOfLength(300), nullptr, {50}, 0, ERROR_INSUFFICIENT_BUFFER},
      {"Length300TerminatedCut",
       modulePathOfLength(300),
       nullptr,
       {50},
       0,
       ERROR_INSUFFICIENT_BUFFER,
       0,
       kReadError,
       true},
      {"FullBufferWithoutError", "", nullptr, {50}, 0, ERROR_INSUFFICIENT_BUFFER, 261, 0},
      {"FullBufferWithError", "", nullptr, {50}, 0, kReadError, 261, kReadError},
      {"ReadFails", "", nullptr, {50}, 0},
      // Characters code page 1252 cannot show: the read fails rather than name "?" folders,
      // or, by best fit, other folders (D:\\Apps, D:\\a\\b).
      {"OutsideCodePage",
       "D:\\Привет\\BIN\\lib.dll",
       nullptr,
       {50},
       0,
       ERROR_NO_UNICODE_TRANSLATION},
      {"BestFitLetter", "D:\\Āpps\\BIN\\lib.dll", nullptr, {50}, 0, ERROR_NO_UNICODE_TRANSLATION},
      {"BestFitBackslash",
       "D:\\a＼b\\BIN\\lib.dll",
       nullptr,
       {50},
       0,
       ERROR_NO_UNICODE_TRANSLATION},
      // Code page 932: the trail byte 5C of 表 is no separator.
      {"DoubleByteTree",
       "D:\\表\\BIN\\lib.dll",
       "D:\\\x95\x5C",
       {60, 80},
       1,
       kReadError,
       0,
       kReadError,
       false,
       932},
      {"DoubleByteModuleFolder",
       "D:\\prod\\表\\lib.dll",
       "D:\\prod",
       {60, 80},
       1,
       kReadError,
       0,
       kReadError,
       false,
       932},
      {"DoubleByteFolderWithTrailingDot",
       "D:\\表.\\BIN\\lib.dll",
       nullptr,
       {50},
       0,
       ERROR_INVALID_NAME,
       0,
       kReadError,
       false,
       932},
      {"DoubleByteFolderUnderDriveRoot",
       "D:\\表\\lib.dll",
       "D:",
       {60, 80},
       1,
       kReadError,
       0,
       kReadError,
       false,
       932},
      // 138 characters, but 260 and 261 bytes: only the first fits the 8-bit buffer.
      {"DoubleByte260Bytes",
       "D:\\" + kDoubleByteFolder + "\\BINx\\lib.dll",
       kDoubleByteRoot.c_str(),
       {60, 80},
       1,
       kReadError,
       0,
       kReadError,
       false,
       932},
      // A UTF-8 code page shows every character; what is no character (a lone surrogate)
      // it cannot show.
      {"Utf8CodePage",
       "D:\\Привет\\BIN\\lib.dll",
       "D:\\Привет",
       {60, 80},
       1,
       kReadError,
       0,
       kReadError,
       false,
       CP_UTF8},
      {"Utf8LoneSurrogate",
       "D:\\\xED\xA0\x80x\\BIN\\lib.dll",
       nullptr,
       {50},
       0,
       ERROR_NO_UNICODE_TRANSLATION,
       0,
       kReadError,
       false,
       CP_UTF8},
      {"DoubleByte261Bytes",
       "D:\\" + kDoubleByteFolder + "\\BINxy\\lib.dll",
       nullptr,
       {50},
       0,
       ERROR_INSUFFICIENT_BUFFER,
       0,
       kReadError,
       false,
       932},
  };
}

class DllMainModulePathTest : public DllMainTest,
                              public ::testing::WithParamInterface<ModulePathCase> {};

TEST_P(DllMainModulePathTest, DerivesRootAndRecordsIt) {
  const ModulePathCase &c = GetParam();
  strcpy(g_szInstallPath, kPreviousRoot);
  fakeSetCodePage(c.codePage);
  if (c.modulePath.empty()) {
    fakeFail(FAKE_GET_MODULE_FILE_NAME, 1, c.faultResult, c.faultError);
  } else {
    fakeSetModulePathW(fakeUtf16(c.modulePath.c_str()));
  }
  fakeSetTerminatedCut(c.terminatedCut);
  // A code left from before the attach is no code of the read.
  SetLastError(ERROR_ALREADY_EXISTS);
  fakeSetEnv("PATH", "F:\\tools");

  EXPECT_EQ(DllMain(kModule, DLL_PROCESS_ATTACH, kReserved), TRUE);

  EXPECT_EQ(fakeLastModuleQueried(), (HMODULE)kModule);
  const std::string root = c.root ? c.root : kPreviousRoot;
  EXPECT_EQ(std::string(g_szInstallPath, sizeof g_szInstallPath), zeroPadded(root, 261));

  std::vector<std::string> expected = {"DllMain entry"};
  for (uint32_t point : c.points) expected.push_back("DllMain point " + std::to_string(point));
  expected.push_back(c.exitValue ? "DllMain exit 1" : "DllMain exit 0");
  EXPECT_EQ(traceSummaryOf(PROBE_DllMain), expected);

  for (const OssTraceRecord &r : tracePoints(PROBE_DllMain, 60)) {
    // The path in the code page's 8-bit form.
    std::string read = fakeNarrow(fakeUtf16(c.modulePath.c_str())).substr(0, 260);
    EXPECT_EQ(r.data[0].size, 261u);
    EXPECT_EQ(datumBytes(r, 0), zeroPadded(read, 261));
  }
  for (const OssTraceRecord &r : tracePoints(PROBE_DllMain, 80)) {
    EXPECT_EQ(r.data[0].size, 261u);
    EXPECT_EQ(datumBytes(r, 0), zeroPadded(root, 261));
  }
  for (const OssTraceRecord &r : tracePoints(PROBE_DllMain, 90)) {
    EXPECT_EQ(r.data[0].size, 1u);
    EXPECT_EQ(datumNumber(r, 0), 1u);
  }
  for (const OssTraceRecord &r : tracePoints(PROBE_DllMain, 50)) {
    EXPECT_EQ(r.data[0].size, 4u);
    EXPECT_EQ(datumNumber(r, 0), c.pointError);
  }

  // The update runs on every path, with whatever the global holds.
  EXPECT_EQ(fakeGetEnv("PATH"), root + "\\BIN;" + root + "\\FUNCTION;F:\\tools");
  EXPECT_EQ(traceSummaryOf(PROBE_sqloAddThisToPATH).front(), "sqloAddThisToPATH entry");
}

INSTANTIATE_TEST_SUITE_P(Rows, DllMainModulePathTest, ::testing::ValuesIn(modulePathCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DllMainTest, NoRootSinceLoadHandsTheEmptyTextToTheUpdate) {
  fakeSetModulePath("C:\\lib.dll");
  fakeSetEnv("PATH", "F:\\tools");

  EXPECT_EQ(DllMain(kModule, DLL_PROCESS_ATTACH, nullptr), TRUE);

  EXPECT_EQ(std::string(g_szInstallPath, sizeof g_szInstallPath), std::string(261, '\0'));
  // An empty root is already at the front of every PATH: nothing changes.
  EXPECT_EQ(fakeGetEnv("PATH"), "F:\\tools");
  EXPECT_EQ(fakeEnvWrites("PATH"), 0u);
  EXPECT_EQ(traceSummaryOf(PROBE_sqloAddThisToPATH),
            (std::vector<std::string>{"sqloAddThisToPATH entry", "sqloAddThisToPATH exit 1"}));
}

TEST_F(DllMainTest, StoredRootIsClearedBehindTheText) {
  memset(g_szInstallPath, 'Q', 260);
  fakeSetModulePath("D:\\apps\\prod\\BIN\\lib.dll");
  fakeSetEnv("PATH", "F:\\tools");

  DllMain(kModule, DLL_PROCESS_ATTACH, nullptr);

  EXPECT_EQ(std::string(g_szInstallPath, sizeof g_szInstallPath),
            zeroPadded("D:\\apps\\prod", 261));
  std::vector<OssTraceRecord> root = tracePoints(PROBE_DllMain, 80);
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(datumBytes(root[0], 0), zeroPadded("D:\\apps\\prod", 261));
}

TEST_F(DllMainTest, ModulePathPointHoldsNoStaleBytes) {
  fakeSetModulePath("D:\\apps\\prod\\BIN\\lib.dll");
  fakeSetEnv("PATH", "F:\\tools");

  dirtyStack();
  DllMain(kModule, DLL_PROCESS_ATTACH, nullptr);

  std::vector<OssTraceRecord> path = tracePoints(PROBE_DllMain, 60);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(datumBytes(path[0], 0), zeroPadded("D:\\apps\\prod\\BIN\\lib.dll", 261));
}

// ---- one whole attach, as the trace service sees it ------------------------------------

const std::vector<std::string> kFullAttach = {
    "DllMain entry",
    "DllMain point 60",
    "DllMain point 80",
    "DllMain exit 1",
    "sqloAddThisToPATH entry",
    "sqloGetClassPathEntries entry",
    "sqloGetClassPathEntries exit 0",
    "sqloAddThisToPATH point 120",  // CLASSPATH not set
    "sqloAddThisToPATH exit 1",
};

void arrangeFullAttach() {
  fakeSetModulePath("D:\\apps\\prod\\BIN\\lib.dll");
  fakeSetEnv("PATH", "C:\\WINDOWS");
  fakeAddDirectory("D:\\apps\\prod\\java");
}

void expectFullAttachWork() {
  EXPECT_STREQ(g_szInstallPath, "D:\\apps\\prod");
  EXPECT_EQ(fakeGetEnv("PATH"), "D:\\apps\\prod\\BIN;D:\\apps\\prod\\FUNCTION;C:\\WINDOWS");
  EXPECT_EQ(fakeGetEnv("CLASSPATH"), ".;");
  EXPECT_EQ(fakeAttributeQueries().size(), 7u);
}

TEST_F(DllMainTest, FullAttachRecordsInOrder) {
  arrangeFullAttach();

  EXPECT_EQ(DllMain(kModule, DLL_PROCESS_ATTACH, nullptr), TRUE);

  expectFullAttachWork();
  EXPECT_EQ(traceSummary(), kFullAttach);

  const uint64_t threadId = (uint64_t)ossThreadID();
  for (const OssTraceRecord &r : traceRecords()) {
    SCOPED_TRACE(r.kind);
    EXPECT_EQ(r.threadId, threadId);
    switch (r.kind) {
      case OSS_TRACE_ENTRY:
        EXPECT_EQ(r.reserved, 0u);
        EXPECT_EQ(r.form, 1000000u);
        break;
      case OSS_TRACE_VAR:
        EXPECT_EQ(r.form, 3u);
        EXPECT_EQ(r.count, 1u);
        EXPECT_EQ(r.data[0].flags, 0u);
        break;
      case OSS_TRACE_EXIT:
        EXPECT_EQ(r.reserved, 0u);
        break;
    }
  }
  std::vector<OssTraceRecord> notSet = tracePoints(PROBE_sqloAddThisToPATH, 120);
  ASSERT_EQ(notSet.size(), 1u);
  EXPECT_EQ(notSet[0].data[0].size, 4u);
  EXPECT_EQ(datumNumber(notSet[0], 0), 203u);
}

// The switch is read before every record: once it goes off, nothing more is recorded,
// and the work is the same.
TEST_F(DllMainTest, SwitchGoingOffStopsRecordingAtOnce) {
  for (uint32_t kept = 1; kept < kFullAttach.size(); ++kept) {
    SCOPED_TRACE(kept);
    SetUp();
    arrangeFullAttach();
    ossTraceSwitchOffAfter(kept);

    EXPECT_EQ(DllMain(kModule, DLL_PROCESS_ATTACH, nullptr), TRUE);

    expectFullAttachWork();
    EXPECT_EQ(traceSummary(),
              std::vector<std::string>(kFullAttach.begin(), kFullAttach.begin() + kept));
  }
}

class DllMainTraceOffTest : public DllMainTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DllMainTraceOffTest, SameWorkNoRecords) {
  const bool blockPresent = GetParam();
  ossTraceSetBlock(blockPresent ? 1 : 0);
  ossTraceSwitch(0);
  arrangeFullAttach();

  EXPECT_EQ(DllMain(kModule, DLL_PROCESS_ATTACH, nullptr), TRUE);
  ossTraceSetBlock(1);

  expectFullAttachWork();
  EXPECT_EQ(ossTraceCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SwitchOffOrNoBlock, DllMainTraceOffTest, ::testing::Bool(),
                         [](const auto &info) {
                           return std::string(info.param ? "SwitchOff" : "NoControlBlock");
                         });

// ---- the run time and the other reasons -----------------------------------------------

class DllMainAttachRuntimeTest : public DllMainTest, public ::testing::WithParamInterface<BOOL> {};

TEST_P(DllMainAttachRuntimeTest, ReturnsInitResultAndStillUpdates) {
  const BOOL initResult = GetParam();
  fakeSetCrtInitResult(DLL_PROCESS_ATTACH, initResult);
  arrangeFullAttach();

  EXPECT_EQ(DllMain(kModule, DLL_PROCESS_ATTACH, kReserved), initResult);

  EXPECT_EQ(fakeErrorModeCalls(), 1u);
  EXPECT_EQ(fakeErrorMode(), 4u);
  EXPECT_EQ(fakeCrtCalls(DLL_PROCESS_ATTACH), 1u);
  FakeCrtCall crt = fakeLastCrtCall();
  EXPECT_EQ(crt.hInstance, (HANDLE)kModule);
  EXPECT_EQ(crt.reason, (DWORD)DLL_PROCESS_ATTACH);
  EXPECT_EQ(crt.reserved, kReserved);
  EXPECT_EQ(g_hModule, (HMODULE)kModule);
  expectFullAttachWork();
  EXPECT_EQ(traceSummary(), kFullAttach);
}

INSTANTIATE_TEST_SUITE_P(InitSucceedsOrFails, DllMainAttachRuntimeTest,
                         ::testing::Values(TRUE, FALSE));

class DllMainDetachTest : public DllMainTest, public ::testing::WithParamInterface<BOOL> {};

TEST_P(DllMainDetachTest, TerminatesRunTimeAndReturnsOne) {
  fakeSetCrtInitResult(DLL_PROCESS_DETACH, GetParam());
  strcpy(g_szInstallPath, "D:\\apps\\prod");
  fakeSetModulePath("E:\\other\\BIN\\lib.dll");
  fakeSetEnv("PATH", "C:\\WINDOWS");

  EXPECT_EQ(DllMain(kModule, DLL_PROCESS_DETACH, kReserved), 1);

  EXPECT_EQ(fakeCrtCalls(DLL_PROCESS_DETACH), 1u);
  EXPECT_EQ(fakeCrtCalls(DLL_PROCESS_ATTACH), 0u);
  FakeCrtCall crt = fakeLastCrtCall();
  EXPECT_EQ(crt.hInstance, (HANDLE)kModule);
  EXPECT_EQ(crt.reason, (DWORD)DLL_PROCESS_DETACH);
  EXPECT_EQ(crt.reserved, kReserved);
  // Nothing of the attach is redone or undone.
  EXPECT_STREQ(g_szInstallPath, "D:\\apps\\prod");
  EXPECT_EQ(g_hModule, nullptr);
  EXPECT_EQ(fakeEnvReads("PATH"), 0u);
  EXPECT_EQ(fakeGetEnv("PATH"), "C:\\WINDOWS");
  EXPECT_EQ(ossTraceCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(TerminationSucceedsOrFails, DllMainDetachTest,
                         ::testing::Values(TRUE, FALSE));

class DllMainOtherReasonTest : public DllMainTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(DllMainOtherReasonTest, ReturnsOneAndDoesNothing) {
  fakeSetModulePath("D:\\apps\\prod\\BIN\\lib.dll");
  fakeSetEnv("PATH", "C:\\WINDOWS");

  EXPECT_EQ(DllMain(kModule, GetParam(), kReserved), 1);

  for (DWORD reason = 0; reason < 4; ++reason) EXPECT_EQ(fakeCrtCalls(reason), 0u);
  EXPECT_EQ(fakeErrorModeCalls(), 0u);
  EXPECT_EQ(fakeCalls(FAKE_GET_MODULE_FILE_NAME), 0u);
  EXPECT_EQ(g_hModule, nullptr);
  EXPECT_EQ(g_szInstallPath[0], '\0');
  EXPECT_EQ(fakeEnvReads("PATH"), 0u);
  EXPECT_EQ(ossTraceCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Reasons, DllMainOtherReasonTest,
                         ::testing::Values((DWORD)DLL_THREAD_ATTACH, (DWORD)DLL_THREAD_DETACH,
                                           (DWORD)4, (DWORD)0xFFFFFFFF));

}  // namespace
