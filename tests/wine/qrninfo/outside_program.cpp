// A program outside every copy's BIN: it loads the library by name, as such a program does,
// with the loader's own search, and prints the two DLLs it got, one full path a line, or the
// load's error code. Exit code 0 when the library loaded.
#include <windows.h>

#include <stdio.h>

namespace {

void printModule(const wchar_t *name) {
  HMODULE module = GetModuleHandleW(name);
  wchar_t path[MAX_PATH + 1] = {0};
  if (module == nullptr || GetModuleFileNameW(module, path, MAX_PATH) == 0) {
    printf("(not loaded)\n");
    return;
  }
  char text[4 * MAX_PATH + 1] = {0};
  WideCharToMultiByte(CP_UTF8, 0, path, -1, text, (int)sizeof text - 1, nullptr, nullptr);
  printf("%s\n", text);
}

}  // namespace

int main() {
  if (LoadLibraryW(L"QRNINSTALL_ZUDUVED364.dll") == nullptr) {
    printf("error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  printModule(L"QRNINSTALL_ZUDUVED364.dll");
  printModule(L"QRNOSSE_ZUDUVED364.dll");
  return 0;
}
