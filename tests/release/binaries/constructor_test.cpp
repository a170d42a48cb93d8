// The entry runs the GCC constructors of a DLL whose entry point is DllMain: once, after the
// stack guard is set, and nothing changes the guard afterwards.
#include <stdint.h>
#include <windows.h>

#include "wine_test.h"

typedef int (*RunsFn)(void);
typedef uintptr_t (*GuardFn)(void);

int main(void) {
  HMODULE module = LoadLibraryA("QRNCTORPROBE.dll");
  ok(module != NULL, "the probe DLL should load, error %lu", GetLastError());
  if (module == NULL) return wineTestSummary();

  RunsFn runs = (RunsFn)(void *)GetProcAddress(module, "constructorProbeRuns");
  GuardFn seen = (GuardFn)(void *)GetProcAddress(module, "constructorProbeGuardSeen");
  GuardFn now = (GuardFn)(void *)GetProcAddress(module, "constructorProbeGuardNow");
  ok(runs != NULL && seen != NULL && now != NULL, "the probe should export its three calls");
  if (runs == NULL || seen == NULL || now == NULL) return wineTestSummary();

  ok(runs() == 1, "the constructor should have run once at load, ran %d times", runs());
  ok(seen() != 0, "the guard should be set before the constructor runs");
  ok(seen() == now(), "the guard should not change after the constructors: %llx then %llx",
     (unsigned long long)seen(), (unsigned long long)now());
  return wineTestSummary();
}
