// A DLL built as the product library is (its sources, DllMain as the entry) with one C++
// global that has a constructor: what the constructor saw, for constructor_test.
#include <stdint.h>

extern "C" uintptr_t __stack_chk_guard;

namespace {

int g_constructions;
uintptr_t g_guardAtConstruction;

struct Probe {
  Probe() {
    ++g_constructions;
    g_guardAtConstruction = __stack_chk_guard;
  }
};

Probe g_probe;

}  // namespace

extern "C" {

__declspec(dllexport) int constructorProbeRuns(void) { return g_constructions; }

__declspec(dllexport) uintptr_t constructorProbeGuardSeen(void) { return g_guardAtConstruction; }

__declspec(dllexport) uintptr_t constructorProbeGuardNow(void) { return __stack_chk_guard; }

}  // extern "C"
