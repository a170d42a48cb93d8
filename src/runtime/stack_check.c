/* The stack guard and the check failures of every Windows binary we build, in place of
   libssp's: its handler writes a message and ends the process with _exit, so the one fault
   the guard exists to catch would leave no crash dump. Here a failure ends the process
   with a fast fail, as the compiler's own /GS check does on Windows: no handler of the
   process runs, and Windows Error Reporting records the failure and writes its dump.

   Defining all of libssp's ssp.o here keeps that object out of every link: the
   fortification routines of libssp that a link may still take call __chk_fail below.

   Built without the stack protector: the guard changes under this code, and a failure
   handler must not check the guard it reports broken. */
#include "runtime/stack_check.h"

#include <ntsecapi.h>

/* The value that protected functions store in their frame and check on return. Zero until
   set: by the product library's entry at process attach, in any other binary by the
   constructor below. */
uintptr_t __stack_chk_guard;

__attribute__((noreturn)) static void fastFail(unsigned int code) {
  /* __fastfail: the code travels in RCX. */
  __asm__ volatile("int $0x29" : : "c"(code) : "memory");
  __builtin_unreachable();
}

__attribute__((noreturn)) void __stack_chk_fail(void) {
  fastFail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
}

/* A fortified copy or format call found its destination too small. */
__attribute__((noreturn)) void __chk_fail(void) { fastFail(FAST_FAIL_RANGE_CHECK_FAILURE); }

void qrnSetStackGuard(void) {
  uintptr_t guard = 0;
  if (!RtlGenRandom(&guard, sizeof guard) || guard == 0) {
    /* No random source: still a value that differs per process and per load address. */
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    guard = (uintptr_t)counter.QuadPart ^ ((uintptr_t)GetCurrentProcessId() << 32) ^
            (uintptr_t)GetCurrentThreadId() ^ (uintptr_t)GetTickCount64() ^
            (uintptr_t)&__stack_chk_guard;
    guard |= 1; /* never 0, which reads as "not set yet" */
  }
  __stack_chk_guard = guard;
}

/* Programs and DLLs that start through the C run time: their constructors run before
   anything protected has a frame open. The product library has set the guard already. */
__attribute__((constructor)) static void setGuardAtStartUp(void) {
  if (__stack_chk_guard == 0) qrnSetStackGuard();
}
