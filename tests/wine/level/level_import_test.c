/* A C program that links the DLL's import library and uses the exported header as a product
   program would: the header must compile as C and import both symbols from the DLL. */
#include <string.h>
#include <windows.h>

#include "qrninstall.h"
#include "wine_test.h"
#include "worked_level_info.h"

int main(void) {
  LevelInfo info;
  HMODULE module;
  uint32_t rc;

  memset(&info, 0xFF, sizeof info);
  rc = sqleGetLevelInfo(0x09010000, &info);
  ok(rc == 0, "sqleGetLevelInfo should return 0, returned 0x%08X", (unsigned)rc);
  ok(memcmp(&info, kWorkedLevelInfo, WORKED_LEVEL_INFO_SIZE) == 0,
     "the record should hold the worked result");
  ok(sqlzThisIsAQRNLibrary == 0, "the marker should read 0, reads %d", (int)sqlzThisIsAQRNLibrary);

  /* Both imports must resolve into the DLL itself, not to copies in this program. */
  module = GetModuleHandleA("QRNINSTALL_ZUDUVED364.dll");
  ok(module != NULL, "the DLL should be loaded under its module name");
  if (module != NULL) {
    ok((void *)&sqlzThisIsAQRNLibrary == (void *)GetProcAddress(module, "sqlzThisIsAQRNLibrary"),
       "the imported marker should be the DLL's");
    ok((void *)sqleGetLevelInfo == (void *)GetProcAddress(module, "sqleGetLevelInfo"),
       "the imported function should be the DLL's");
  }
  return wineTestSummary();
}
