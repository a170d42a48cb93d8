// Control of the host fake platform: the world that the fake Win32 calls see, the faults
// they report on demand, and what they count. Tests reset it before every case.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fake/fake_win32.h"

// The fakeable calls, for faults and counts.
enum FakeCall {
  FAKE_CRT_INIT,              // _CRT_INIT, any reason
  FAKE_GET_MODULE_FILE_NAME,  // GetModuleFileNameW
  FAKE_GET_ENVIRONMENT,       // GetEnvironmentVariableW
  FAKE_SET_ENVIRONMENT,       // SetEnvironmentVariableW
  FAKE_LOCAL_ALLOC,           // LocalAlloc
  FAKE_MALLOC,                // malloc
  FAKE_GET_FILE_ATTRIBUTES,   // GetFileAttributesA
  FAKE_GET_SHORT_PATH_NAME,   // GetShortPathNameA
  FAKE_REG_OPEN_KEY,          // RegOpenKeyExA
  FAKE_REG_ENUM_KEY,          // RegEnumKeyExA
  FAKE_REG_QUERY_VALUE,       // RegQueryValueExA
  FAKE_REG_QUERY_INFO_KEY,    // RegQueryInfoKeyA
  FAKE_CALL_KINDS
};

// A fault: the call with the 1-based number failAt (counted since the last reset) fails,
// and with persistent every later one too. A failing call writes nothing, returns result
// and leaves error as the last error. For the registry calls result is the code returned
// and error is not used. For LocalAlloc and malloc result is ignored (they return null).
// For GetEnvironmentVariableW a nonzero result r makes it report the size nSize + r without
// writing: more than the capacity it was given, as a value that grew would need.
struct FakeFault {
  unsigned long failAt;
  bool persistent;
  uint64_t result;
  DWORD error;
};

// Back to a fresh process: empty environment, file system and registry, no faults,
// counters zero, every allocation forgotten (tests check for leaks before resetting).
void fakeReset();

void fakeFail(FakeCall call, unsigned long failAt, uint64_t result, DWORD error,
              bool persistent = false);
unsigned long fakeCalls(FakeCall call);

// --- process ---------------------------------------------------------------------------
// The module path as 8-bit text of the code page set at the time, or as wide text.
void fakeSetModulePath(const char *path);
void fakeSetModulePathW(const std::u16string &path);
// A path that does not fit GetModuleFileNameW's buffer is cut to it and the capacity is
// returned with ERROR_INSUFFICIENT_BUFFER. By default, as Wine does, every character is
// path and no terminator is left; terminated, as current Windows does, the last one ends
// the text.
void fakeSetTerminatedCut(bool terminated);
HMODULE fakeLastModuleQueried();  // the handle GetModuleFileNameW was given
UINT fakeErrorMode();             // the mode SetErrorMode set last
unsigned long fakeErrorModeCalls();
void fakeSetCrtInitResult(DWORD reason, BOOL result);  // what _CRT_INIT returns for a reason
unsigned long fakeCrtCalls(DWORD reason);
struct FakeCrtCall {
  HANDLE hInstance;
  DWORD reason;
  LPVOID reserved;
};
FakeCrtCall fakeLastCrtCall();

// --- environment -----------------------------------------------------------------------
// Values are wide text, as the system keeps them; the 8-bit forms go through the code
// page (fakeGetEnv of a value it cannot show has '?' in its place). A null value removes
// the variable. Names are compared without regard to letter case. As on Wine, reading an
// empty value returns 0 and leaves the last error as it was, and SetEnvironmentVariableW
// takes a value of any length without complaint.
void fakeSetEnv(const char *name, const char *value);
void fakeSetEnvW(const char *name, const std::u16string &value);
bool fakeHasEnv(const char *name);
std::string fakeGetEnv(const char *name);
std::u16string fakeGetEnvW(const char *name);
unsigned long fakeEnvReads(const char *name);   // GetEnvironmentVariableW calls for a name
unsigned long fakeEnvWrites(const char *name);  // SetEnvironmentVariableW calls for a name
size_t fakeLongestEnvWrite();  // characters of the longest value handed to it, failed or not
// Just before GetEnvironmentVariableW call number callNo, the variable becomes value, as
// if another thread had changed it between two reads.
void fakeChangeEnvBeforeRead(unsigned long callNo, const char *name, const char *value);
void fakeChangeEnvBeforeRead(unsigned long callNo, const char *name, const std::u16string &value);

// --- code page -------------------------------------------------------------------------
// The ANSI code page: 1252 (the default after a reset, one byte per character), 932
// (double-byte; see fake_code_page.cpp for the characters it knows) or CP_UTF8.
void fakeSetCodePage(UINT codePage);
// 8-bit text of the current code page as wide text, and back (where a character has no
// 8-bit form, '?'), as the system converts them.
std::u16string fakeWiden(const std::string &ansi);
std::string fakeNarrow(const std::u16string &wide);
// UTF-8 as UTF-16: for tests that name characters no code page here can show.
std::u16string fakeUtf16(const char *utf8);

// --- heaps -----------------------------------------------------------------------------
struct FakeHeapStats {
  unsigned long allocs;       // successful allocations
  unsigned long frees;        // releases of live blocks
  unsigned long badFrees;     // releases of anything else (double free, work buffer, ...)
  unsigned long live;         // blocks not yet released
  std::vector<size_t> sizes;  // the size asked for by each successful allocation
};
FakeHeapStats fakeLocalHeap();
FakeHeapStats fakeCrtHeap();

// --- file system -----------------------------------------------------------------------
// Paths are compared without regard to letter case, as on Windows.
void fakeAddPath(const char *path, DWORD attributes);
void fakeAddDirectory(const char *path);
void fakeAddFile(const char *path);
std::vector<std::string> fakeAttributeQueries();  // every path GetFileAttributesA was asked
// GetShortPathNameA gives shortPath for longPath and for shortPath itself, also when
// either is asked for with a closing backslash. A short form longer than the caller's
// buffer gets the size it needs returned, and nothing written.
void fakeAddShortName(const char *longPath, const char *shortPath);

// --- registry (HKEY_LOCAL_MACHINE) -----------------------------------------------------
// Keys are full paths below HKEY_LOCAL_MACHINE; adding a key adds its parents. Sub-keys
// are enumerated in the order they were added. Each key has a last-write time, which
// moves on when a sub-key is added to it or removed, or one of its values is set.
void fakeRegAddKey(const char *path);
// Removes the key and everything below it; an open handle to it then reads as deleted.
void fakeRegDeleteKey(const char *path);
// Just before call number callNo of a registry call (and, with everyLater, before each one
// after it too) the change is made, as if another process had made it between two calls.
void fakeRegChangeBeforeCall(FakeCall call, unsigned long callNo, std::function<void()> change,
                             bool everyLater = false);
void fakeRegSetValue(const char *keyPath, const char *valueName, const void *data, DWORD size);
void fakeRegSetText(const char *keyPath, const char *valueName, const char *text);  // with NUL
void fakeRegDenyKey(const char *path);  // opening it fails with ERROR_ACCESS_DENIED
struct FakeRegStats {
  unsigned long opens;      // successful opens
  unsigned long closes;     // closes of open handles
  unsigned long badCloses;  // closes of anything else
  unsigned long open;       // handles still open
  bool onlyKeyRead;         // every open asked for KEY_READ exactly
};
FakeRegStats fakeRegistry();
