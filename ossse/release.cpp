// The release form of the stand-in for the product's OS-services and trace library: the six
// calls the library imports and nothing else. Tracing reads as off (the control block's
// switch is 0 and nothing turns it on), the trace calls keep nothing, and the print is the
// bounded print the level export needs. This is what a package lays out in BIN where a
// site has no product trace library yet, so that the library loads and reports; it carries
// none of the test build's interface (ossse_test.h).
#include <stdarg.h>
#include <stdio.h>
#include <windows.h>

#include "platform/oss_interface.h"

namespace {
struct ControlBlock {
  uint32_t version;
  uint32_t traceOn;  // offset 4: the switch, never set here
  uint32_t reserved[14];
};
ControlBlock g_block = {1, 0, {0}};
}  // namespace

extern "C" {

OSS_API void *g_pGTCB = &g_block;

OSS_API uint32_t ossThreadID(void) { return (uint32_t)GetCurrentThreadId(); }

OSS_API uint32_t _gtraceEntry(uint64_t, uint32_t, uint32_t, uint32_t) { return 0; }

OSS_API uint32_t _gtraceVar(uint64_t, uint32_t, uint32_t, uint32_t, uint64_t, ...) { return 0; }

OSS_API uint32_t _gtraceExit(uint64_t, uint32_t, const uint64_t *, uint32_t) { return 0; }

OSS_API int ossSnprintf(char *buffer, size_t size, const char *format, ...) {
  if (buffer == nullptr || size == 0) return -1;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, size, format, args);
  va_end(args);
  buffer[size - 1] = '\0';
  return n;
}

}  // extern "C"
