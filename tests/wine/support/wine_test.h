// Checks for the test programs that run under Wine, in the manner of Wine's conformance
// tests: each check states its expectation, and a failure names the file and line.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

int wineTestCheck(const char *file, int line, int condition, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// Prints "<N> passed, <M> failed" and returns the program's exit code.
int wineTestSummary(void);

#ifdef __cplusplus
}
#endif

#define ok(condition, ...) wineTestCheck(__FILE__, __LINE__, (condition) ? 1 : 0, __VA_ARGS__)
