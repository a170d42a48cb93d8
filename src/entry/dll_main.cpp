// DllMain: the library's entry point. At process attach it sets up the C run time, derives
// the install root from its own module path, and extends PATH and CLASSPATH.
#include "entry/entry.h"

#include "envpath/envpath.h"
#include "platform/trace.h"

extern "C" {

namespace {

enum : uint32_t {
  POINT_MODULE_PATH_UNREADABLE = 50,
  POINT_MODULE_PATH = 60,
  POINT_INSTALL_ROOT = 80,
  POINT_NO_PARENT_DIRECTORY = 90,
};

BOOL processAttach(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  // The system fixes misaligned accesses itself; the previous mode is not kept.
  SetErrorMode(SEM_NOALIGNMENTFAULTEXCEPT);
  BOOL result = _CRT_INIT(hInstance, dwReason, lpReserved);

  uint8_t success = 1;
  g_hModule = (HMODULE)hInstance;
  sqloTraceEntry(PROBE_DllMain);

  // Cleared first: the trace records the whole buffer, and stale stack bytes do not belong
  // in it.
  char szModulePath[MODULE_PATH_SIZE];
  memset(szModulePath, 0, sizeof szModulePath);
  char *pszCut;
  DWORD length;
  // Cleared so that a code read after the call is the call's own, never a stale one.
  SetLastError(ERROR_SUCCESS);
  length = GetModuleFileNameA(g_hModule, szModulePath, MODULE_PATH_SIZE);
  // A result of the whole buffer means the path was cut, with or without a terminator:
  // it is no path of ours, so the read failed.
  if (length == 0 || length >= MODULE_PATH_SIZE) {
    DWORD error = GetLastError();
    if (length != 0 && error == ERROR_SUCCESS) error = ERROR_INSUFFICIENT_BUFFER;
    sqloTraceData(PROBE_DllMain, POINT_MODULE_PATH_UNREADABLE, &error, sizeof error);
    success = 0;
    goto finish;
  }
  sqloTraceData(PROBE_DllMain, POINT_MODULE_PATH, szModulePath, sizeof szModulePath);

  pszCut = strrchr(szModulePath, '\\');
  if (pszCut == nullptr) {
    success = 0;
    goto finish;
  }
  *pszCut = '\0';  // the file name goes

  pszCut = strrchr(szModulePath, '\\');
  if (pszCut == nullptr) {
    // Directly under a drive root: there is no install root above the module's folder.
    sqloTraceData(PROBE_DllMain, POINT_NO_PARENT_DIRECTORY, &success, sizeof success);
    goto finish;
  }
  *pszCut = '\0';  // the module's own folder goes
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
