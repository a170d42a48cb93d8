/*
 * Counts passed and failed checks for the whole program, prints failures as they happen and turns
 * the totals into an exit code.
 */
#include "wine_test.h"

static unsigned g_passed;
static unsigned g_failed;

int wineTestCheck(const char *file, int line, int condition, const char *format, ...) {
  if (condition) {
    ++g_passed;
    return 1;
  }
  ++g_failed;
  va_list args;
  va_start(args, format);
  fprintf(stdout, "%s:%d: Test failed: ", file, line);
  vfprintf(stdout, format, args);
  fprintf(stdout, "\n");
  fflush(stdout);
  va_end(args);
  return 0;
}

int wineTestSummary(void) {
  printf("%u passed, %u failed\n", g_passed, g_failed);
  fflush(stdout);
  /* A run without a single check counts as failed. */
  return g_failed == 0 && g_passed != 0 ? 0 : 1;
}
