// Adds and removes registrations under INSTALLEDCOPIES, as installers at work on a busy site
// would, for a bounded time: registry_churn SECONDS NAME FOLDER. Each round registers
// NAME_00 .. NAME_15 in turn, each with "QRN Path Name" = FOLDER\NAME_nn, and removes the one
// registered eight rounds before. Everything it registered is gone when it ends. Exit code 0,
// with the number of rounds on stdout.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char kCopiesKey[] = "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES";
const int kNames = 16;

void nameOf(char *out, size_t size, const char *name, int n) {
  snprintf(out, size, "%s\\%s_%02d", kCopiesKey, name, n % kNames);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: registry_churn SECONDS NAME FOLDER\n");
    return 2;
  }
  ULONGLONG end = GetTickCount64() + (ULONGLONG)atoi(argv[1]) * 1000;
  unsigned long rounds = 0;
  char key[512];
  char value[512];
  for (int n = 0; GetTickCount64() < end; ++n, ++rounds) {
    nameOf(key, sizeof key, argv[2], n);
    HKEY copy;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                        nullptr, &copy, nullptr) == ERROR_SUCCESS) {
      snprintf(value, sizeof value, "%s\\%s_%02d", argv[3], argv[2], n % kNames);
      RegSetValueExA(copy, "QRN Path Name", 0, REG_SZ, (const BYTE *)value,
                     (DWORD)strlen(value) + 1);
      RegCloseKey(copy);
    }
    nameOf(key, sizeof key, argv[2], n + kNames / 2);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, 0);
  }
  for (int n = 0; n < kNames; ++n) {
    nameOf(key, sizeof key, argv[2], n);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, 0);
  }
  printf("%lu\n", rounds);
  return 0;
}
