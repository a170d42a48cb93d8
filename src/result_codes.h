// The library's result codes (32 bits, 0 for success). Platform error codes never reach a
// caller; routines turn them into these.
#pragma once

#include <stdint.h>

enum : uint32_t {
  RC_OK = 0,
  RC_BUFFER_TOO_SMALL = 0x800F00C2,  // the capacity is less than the text's length plus one
  RC_NULL_ARGUMENT = 0x800F00FC,     // a required pointer is null

  // Installed-copy lookup: what can reach the lookup's caller.
  RC_COPY_NOT_FOUND = 0x870F0150,
  RC_NAME_TOO_LONG = 0x800F003B,
  // Installed-copy scan results, seen only in the trace.
  RC_ACCESS_DENIED = 0x840F0001,
  RC_KEY_NOT_FOUND = 0x870F0107,
  RC_REGISTRY_ERROR = 0x870F0101,  // also: INSTALLEDCOPIES never held still for a walk
  RC_NO_MATCHING_COPY = 0x070F00B8,
};
