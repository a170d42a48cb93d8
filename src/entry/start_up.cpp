// What the entry does before and after the run time's own set-up: set the stack guard and
// run the GCC constructor list. The DLL's entry is DllMain itself, so the C run time's
// start-up code, which would do both, never runs.
//
// Built without the stack protector: the guard changes under this code.
#include "entry/entry.h"

#ifdef _WIN32
#include "runtime/stack_check.h"

extern "C" {
// The C run time's constructor runner: the list from its end to its start, and the
// destructors registered to run when _CRT_INIT tears the run time down.
void __main(void);
}

__attribute__((no_stack_protector)) void sqloInitStackGuard(void) { qrnSetStackGuard(); }

void sqloRunConstructors(void) { __main(); }

#else

// The host's C library sets its guard and runs the constructors before main.
void sqloInitStackGuard(void) {}

void sqloRunConstructors(void) {}

#endif
