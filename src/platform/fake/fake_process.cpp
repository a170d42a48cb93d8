// Module path, error mode, last error, the C run time's set-up and _strnicmp.
#include <ctype.h>
#include <string.h>

#include <string>

#include "platform/fake/fake_internal.h"

namespace {
// Keeps the state behind the process calls in plain variables: tests set the module path, the
// manner of a cut and the C run time's results, the platform calls read them, and call counts and
// arguments are kept for the tests to ask back. fakeResetProcess has to run first, since
// g_crtResult starts out all FALSE and _CRT_INIT would report failure. The last error alone is
// kept per thread.
thread_local DWORD t_lastError;
std::u16string g_modulePath;
bool g_terminatedCut;
HMODULE g_lastModuleQueried;
UINT g_errorMode;
unsigned long g_errorModeCalls;
BOOL g_crtResult[4];
unsigned long g_crtCalls[4];
FakeCrtCall g_lastCrtCall;
}  // namespace

void fakeResetProcess() {
  // Reaches the calling thread's last error only; another thread keeps its own.
  t_lastError = 0;
  g_modulePath.clear();
  g_terminatedCut = false;
  g_lastModuleQueried = nullptr;
  g_errorMode = 0;
  g_errorModeCalls = 0;
  for (BOOL &r : g_crtResult) r = TRUE;
  for (unsigned long &n : g_crtCalls) n = 0;
  g_lastCrtCall = FakeCrtCall{};
}

void fakeSetModulePath(const char *path) { g_modulePath = fakeWiden(path); }
void fakeSetModulePathW(const std::u16string &path) { g_modulePath = path; }
void fakeSetTerminatedCut(bool terminated) { g_terminatedCut = terminated; }
HMODULE fakeLastModuleQueried() { return g_lastModuleQueried; }
UINT fakeErrorMode() { return g_errorMode; }
unsigned long fakeErrorModeCalls() { return g_errorModeCalls; }
// The four DLL reasons are 0 to 3, so the mask leaves them alone and keeps other values inside the
// arrays: 5 would share slot 1.
void fakeSetCrtInitResult(DWORD reason, BOOL result) { g_crtResult[reason & 3] = result; }
unsigned long fakeCrtCalls(DWORD reason) { return g_crtCalls[reason & 3]; }
FakeCrtCall fakeLastCrtCall() { return g_lastCrtCall; }

extern "C" {

DWORD GetLastError(void) { return t_lastError; }
void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

UINT SetErrorMode(UINT uMode) {
  UINT previous = g_errorMode;
  g_errorMode = uMode;
  ++g_errorModeCalls;
  return previous;
}

BOOL _CRT_INIT(HANDLE hInstance, DWORD dwReason, LPVOID lpReserved) {
  // Recorded and counted ahead of the fault, so a set-up made to fail still shows.
  g_lastCrtCall = FakeCrtCall{hInstance, dwReason, lpReserved};
  ++g_crtCalls[dwReason & 3];
  FakeFault fault;
  if (fakeTakeFault(FAKE_CRT_INIT, &fault)) return FALSE;
  return g_crtResult[dwReason & 3];
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  g_lastModuleQueried = hModule;
  FakeFault fault;
  if (fakeTakeFault(FAKE_GET_MODULE_FILE_NAME, &fault)) {
    SetLastError(fault.error);
    return (DWORD)fault.result;
  }
  if (nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  size_t length = g_modulePath.size();
  // Strictly less, because the terminator needs room too: a path of 10 characters fits nSize 11
  // and returns 10, while nSize 10 is cut.
  if (length < nSize) {
    memcpy(lpFilename, g_modulePath.c_str(), (length + 1) * sizeof(WCHAR));
    return (DWORD)length;
  }
  // Cut to the buffer and the capacity returned. Wine and older Windows fill every
  // character and leave no terminator; current Windows ends the cut text in the last one.
  memcpy(lpFilename, g_modulePath.data(), nSize * sizeof(WCHAR));
  if (g_terminatedCut) lpFilename[nSize - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}

int _strnicmp(const char *a, const char *b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // tolower is undefined for negative values, which a plain char above 0x7F may be.
    int ca = tolower((unsigned char)a[i]);
    int cb = tolower((unsigned char)b[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

}  // extern "C"
