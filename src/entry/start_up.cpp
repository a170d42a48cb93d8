// What the entry does before and after the run time's own set-up: set the stack guard and
// run the GCC constructor list. The DLL's entry is DllMain itself, so the C run time's
// start-up code, which would do both, never runs.
//
// Built without the stack protector: the guard changes under this code.
#include "entry/entry.h"

#ifdef _WIN32
#include <ntsecapi.h>

extern "C" {
// The guard that protected functions store in their frame and check on return (libssp).
extern uintptr_t __stack_chk_guard;
// The C run time's constructor runner: the list from its end to its start, and the
// destructors registered to run when _CRT_INIT tears the run time down.
void __main(void);
}

__attribute__((no_stack_protector)) void sqloInitStackGuard(void) {
  uintptr_t guard = 0;
  if (!RtlGenRandom(&guard, sizeof guard) || guard == 0) {
    // No random source: still a value that differs per process and per load address.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    guard = (uintptr_t)counter.QuadPart ^ ((uintptr_t)GetCurrentProcessId() << 32) ^
            (uintptr_t)GetCurrentThreadId() ^ (uintptr_t)GetTickCount64() ^
            (uintptr_t)&__stack_chk_guard;
    guard |= 1;  // never 0: libssp would then replace it with its fixed fallback
  }
  __stack_chk_guard = guard;
}

void sqloRunConstructors(void) { __main(); }

#else

// The host's C library sets its guard and runs the constructors before main.
void sqloInitStackGuard(void) {}

void sqloRunConstructors(void) {}

#endif
