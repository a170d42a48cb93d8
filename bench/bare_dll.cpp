// The bare DLL of the load-cycle benchmark: the product library's imports and nothing at
// attach, so a load of it costs what the loader alone costs.
#include <windows.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)hInstance;
  (void)dwReason;
  (void)lpReserved;
  return TRUE;
}

}  // extern "C"
