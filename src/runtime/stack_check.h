/* The stack guard of every Windows binary we build (stack_check.c). */
#pragma once

#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The guard that protected functions check; libssp's name, which the compiler uses. */
extern uintptr_t __stack_chk_guard;

/* Fills the guard from a random source. Call it only where no protected frame is open. */
void qrnSetStackGuard(void);

#ifdef __cplusplus
}
#endif
