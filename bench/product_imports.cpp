// Makes a benchmark DLL import what the product library imports (KERNEL32, ADVAPI32,
// msvcrt, QRNOSSE_ZUDUVED364), so that the loader resolves the same libraries for it. The
// load-cycle benchmark checks that the import lists match.
#include <string.h>
#include <windows.h>

#include "platform/oss_interface.h"

extern "C" {

// Never called: only its references count.
__attribute__((used)) int qrnBenchImports(const char *pszName) {
  char szValue[16];
  HKEY hKey = nullptr;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszName, 0, KEY_READ, &hKey);
  RegCloseKey(hKey);
  GetEnvironmentVariableA(pszName, szValue, sizeof szValue);
  return (int)strlen(pszName) + _strnicmp(pszName, szValue, 4) + (int)ossThreadID() +
         (g_pGTCB != nullptr);
}

}  // extern "C"
