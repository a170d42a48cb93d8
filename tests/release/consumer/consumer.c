/* Calls the DLL through its import library and says which DLL the loader gave it. */
#include <stdio.h>
#include <windows.h>

#include <qrninstall.h>

int main(void) {
  LevelInfo info;
  char path[MAX_PATH];
  uint32_t rc = sqleGetLevelInfo(0x09070000, &info);
  HMODULE module = GetModuleHandleA("QRNINSTALL_ZUDUVED364.dll");
  if (module == NULL || GetModuleFileNameA(module, path, sizeof path) == 0) path[0] = '\0';
  printf("rc %u\nlevel %s\nmarker %d\ndll %s\n", (unsigned)rc, rc == 0 ? info.szLevelText : "",
         (int)sqlzThisIsAQRNLibrary, path);
  return rc == 0 ? 0 : 1;
}
