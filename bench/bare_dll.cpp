// The floor of the load-cycle benchmark: a DLL that imports the libraries the product
// library imports (KERNEL32, ADVAPI32, msvcrt, QRNOSSE_ZUDUVED364) and does nothing at
// attach, so a load of it costs what the loader alone costs.
#include <string.h>
#include <windows.h>

#include "platform/oss_interface.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)hInstance;
  (void)dwReason;
  (void)lpReserved;
  return TRUE;
}

// Never called: it only makes the loader resolve the same libraries as for the product.
__attribute__((used)) int qrnBareImports(const char *pszName) {
  char szValue[16];
  HKEY hKey = nullptr;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszName, 0, KEY_READ, &hKey);
  RegCloseKey(hKey);
  GetEnvironmentVariableA(pszName, szValue, sizeof szValue);
  return (int)strlen(pszName) + _strnicmp(pszName, szValue, 4) + (int)ossThreadID() +
         (g_pGTCB != nullptr);
}

}  // extern "C"
