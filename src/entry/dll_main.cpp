// DllMain: the library's entry point. At process attach it sets up the C run time, derives
// the install root from its own module path, and extends PATH and CLASSPATH.
#include "entry/entry.h"

#include "envpath/envpath.h"
#include "platform/path_separator.h"
#include "platform/trace.h"

extern "C" {

namespace {

enum : uint32_t {
  POINT_MODULE_PATH_UNREADABLE = 50,
  POINT_MODULE_PATH = 60,
  POINT_INSTALL_ROOT = 80,
  POINT_NO_PARENT_DIRECTORY = 90,
};

// Whether the root that the path gives (the path less its last two components, cut where
// the attach cuts it) names its folder for every reader; a path that gives no root has
// none to judge. Wine gives a module loaded from \\srv\share as UNC\srv\share\..., whose
// root is relative, and one loaded from \\?\C:\q4.\BIN as C:\q4.\BIN, whose root every
// program reads as C:\q4, another folder.
bool rootIsSound(const char *pszModulePath) {
  char szRoot[MODULE_PATH_SIZE];
  memcpy(szRoot, pszModulePath, sizeof szRoot);
  szRoot[MODULE_PATH_SIZE - 1] = '\0';
  for (int cuts = 0; cuts < 2; ++cuts) {
    size_t cut = sqloFindLastSeparator(szRoot, nullptr);
    if (cut == NO_SEPARATOR) return true;
    szRoot[cut] = '\0';
  }
  return sqloIsSoundRoot(szRoot);
}

// The module path as 8-bit text of the ANSI code page, into a cleared buffer of
// MODULE_PATH_SIZE bytes. It is read wide and converted here, without best fit: a
// look-alike ("Ā" as "A", a full-width backslash as "\") would name another folder, and a
// "?" none at all, so a path with any character the code page cannot show is a failed
// read (ERROR_NO_UNICODE_TRANSLATION). So is a path that fills the buffer, with or without
// a terminator, or whose 8-bit form does not fit it (ERROR_INSUFFICIENT_BUFFER): the
// system cut it, or would have; and one whose root is not sound (ERROR_INVALID_NAME).
// Returns false with *pError set.
bool readModulePath(char *pszModulePath, DWORD *pError) {
  WCHAR wszModulePath[MODULE_PATH_SIZE];
  memset(wszModulePath, 0, sizeof wszModulePath);
  // Cleared so that a code read after the call is the call's own, never a stale one.
  SetLastError(ERROR_SUCCESS);
  DWORD length = GetModuleFileNameW(g_hModule, wszModulePath, MODULE_PATH_SIZE);
  if (length == 0 || length >= MODULE_PATH_SIZE) {
    *pError = GetLastError();
    if (length != 0 && *pError == ERROR_SUCCESS) *pError = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  // A UTF-8 code page shows every character but takes neither the flag nor the question
  // whether a default was used; it refuses what is no character (a lone surrogate).
  const bool utf8 = GetACP() == CP_UTF8;
  BOOL usedDefault = FALSE;
  SetLastError(ERROR_SUCCESS);
  int bytes = WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                                  wszModulePath, (int)length, pszModulePath, MODULE_PATH_SIZE - 1,
                                  nullptr, utf8 ? nullptr : &usedDefault);
  if (bytes == 0) {
    *pError = GetLastError();
    if (*pError == ERROR_SUCCESS) *pError = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  if (usedDefault) {
    *pError = ERROR_NO_UNICODE_TRANSLATION;
    return false;
  }
  if (!rootIsSound(pszModulePath)) {
    *pError = ERROR_INVALID_NAME;
    return false;
  }
  return true;
}

// Out of line: inlined into DllMain, which carries no stack guard, it would lose its own.
__attribute__((noinline)) BOOL processAttach(HINSTANCE hInstance, DWORD dwReason,
                                             LPVOID lpReserved) {
  // The system fixes misaligned accesses itself; the previous mode is not kept.
  SetErrorMode(SEM_NOALIGNMENTFAULTEXCEPT);
  BOOL result = _CRT_INIT(hInstance, dwReason, lpReserved);
  if (result) sqloRunConstructors();

  uint8_t success = 1;
  g_hModule = (HMODULE)hInstance;
  sqloTraceEntry(PROBE_DllMain);

  // Cleared first: the trace records the whole buffer, and stale stack bytes do not belong
  // in it.
  char szModulePath[MODULE_PATH_SIZE];
  memset(szModulePath, 0, sizeof szModulePath);
  DWORD error;
  size_t cut;
  if (!readModulePath(szModulePath, &error)) {
    sqloTraceData(PROBE_DllMain, POINT_MODULE_PATH_UNREADABLE, &error, sizeof error);
    success = 0;
    goto finish;
  }
  sqloTraceData(PROBE_DllMain, POINT_MODULE_PATH, szModulePath, sizeof szModulePath);

  // Separators are found character by character: in a double-byte code page a trail byte
  // can be the backslash byte.
  cut = sqloFindLastSeparator(szModulePath, nullptr);
  if (cut == NO_SEPARATOR) {
    success = 0;
    goto finish;
  }
  szModulePath[cut] = '\0';  // the file name goes

  cut = sqloFindLastSeparator(szModulePath, nullptr);
  if (cut == NO_SEPARATOR) {
    // Directly under a drive root: there is no install root above the module's folder.
    sqloTraceData(PROBE_DllMain, POINT_NO_PARENT_DIRECTORY, &success, sizeof success);
    goto finish;
  }
  szModulePath[cut] = '\0';  // the module's own folder goes
  memset(g_szInstallPath, 0, sizeof g_szInstallPath);
  strncpy(g_szInstallPath, szModulePath, INSTALL_PATH_SIZE);
  sqloTraceData(PROBE_DllMain, POINT_INSTALL_ROOT, g_szInstallPath, sizeof g_szInstallPath);

finish:
  // The entry's exit is recorded before any record of the environment update.
  sqloTraceExit(PROBE_DllMain, sqloExitOfFlag(success));
  sqloAddThisToPATH(g_szInstallPath);
  return result;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      sqloInitStackGuard();
      return processAttach(hInstance, dwReason, lpReserved);
    case DLL_PROCESS_DETACH:
      // Nothing of the attach is undone; only the run time is torn down.
      _CRT_INIT(hInstance, dwReason, lpReserved);
      return TRUE;
    default:
      return TRUE;
  }
}

}  // extern "C"
