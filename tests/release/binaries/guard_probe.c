/* Loads a DLL and prints the 8 bytes at a given offset from its base: the stack guard, whose
   offset the test takes from the DLL's symbol file (the guard is not exported). */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char **argv) {
  HMODULE module;
  unsigned long long offset, value;

  if (argc != 3) {
    fprintf(stderr, "usage: guard_probe DLL OFFSET\n");
    return 1;
  }
  module = LoadLibraryA(argv[1]);
  if (module == NULL) {
    fprintf(stderr, "%s does not load: error %lu\n", argv[1], GetLastError());
    return 2;
  }
  offset = strtoull(argv[2], NULL, 16);
  memcpy(&value, (const char *)module + offset, sizeof value);
  printf("%016llx\n", value);
  return 0;
}
