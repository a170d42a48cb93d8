// A trace library shaped like the product's own QRNOSSE_ZUDUVED364.dll: the calls the DLL
// imports, and none of the stand-in's test exports. qrninfo must carry on without them.
#include <stdarg.h>
#include <stdio.h>

#include "platform/oss_interface.h"

extern "C" {

// Tracing is off: no control block.
OSS_API void *g_pGTCB = nullptr;

OSS_API uint32_t ossThreadID(void) { return 1; }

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
