// A library that loses what it should keep: at load it drops the second entry of PATH and
// rewrites the first entry of CLASSPATH. qrninfo's report must show both losses. With
// QRNTEST_LOSS=surrogate it does only this: every unpaired surrogate U+D800 in CLASSPATH
// becomes U+D801, a change that a report through UTF-8 cannot see.
#include <windows.h>

#include <string>

#include "qrninstall.h"

namespace {

std::wstring readVariable(const wchar_t *name) {
  wchar_t value[32767];
  DWORD n = GetEnvironmentVariableW(name, value, sizeof value / sizeof value[0]);
  return n < sizeof value / sizeof value[0] ? std::wstring(value, n) : std::wstring();
}

// Everything but the entry with this index.
std::wstring withoutEntry(const std::wstring &value, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index && start != std::wstring::npos; ++i) {
    start = value.find(L';', start);
    if (start != std::wstring::npos) ++start;
  }
  if (start == std::wstring::npos) return value;
  size_t end = value.find(L';', start);
  return end == std::wstring::npos ? value.substr(0, start ? start - 1 : 0)
                                   : value.substr(0, start) + value.substr(end + 1);
}

}  // namespace

extern "C" {

QRNINSTALL_API int32_t sqlzThisIsAQRNLibrary = 0;

QRNINSTALL_API uint32_t QRNINSTALL_CALL sqleGetLevelInfo(uint64_t, LevelInfo *pInfo) {
  ZeroMemory(pInfo, sizeof *pInfo);
  return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  if (readVariable(L"QRNTEST_LOSS") == L"surrogate") {
    std::wstring classPath = readVariable(L"CLASSPATH");
    for (wchar_t &c : classPath) c = c == 0xD800 ? (wchar_t)0xD801 : c;
    SetEnvironmentVariableW(L"CLASSPATH", classPath.c_str());
    return TRUE;
  }
  SetEnvironmentVariableW(L"PATH", withoutEntry(readVariable(L"PATH"), 1).c_str());
  std::wstring classPath = readVariable(L"CLASSPATH");
  SetEnvironmentVariableW(L"CLASSPATH", (L"C:\\changed.jar;" + withoutEntry(classPath, 0)).c_str());
  return TRUE;
}

}  // extern "C"
