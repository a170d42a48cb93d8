// The stand-in OS-services library's own interface for tests and tools: it keeps every
// trace record it is given, and lets a test switch tracing and read the records back.
// (The product's real library does not have this interface; the library under test
// never calls it.)
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/oss_interface.h"

enum : uint32_t {
  OSS_TRACE_MAX_RECORDS = 4096,
  OSS_TRACE_DATUM_BYTES = 512,  // bytes kept of one datum; its size is kept whole
};

enum OssTraceKind : uint32_t {
  OSS_TRACE_ENTRY = 1,
  OSS_TRACE_VAR = 2,
  OSS_TRACE_EXIT = 3,
};

struct OssTraceDatum {
  uint64_t flags;  // the 0 that precedes each datum
  uint64_t size;   // as the caller gave it
  uint32_t kept;   // bytes copied into bytes[]
  unsigned char bytes[OSS_TRACE_DATUM_BYTES];
};

struct OssTraceRecord {
  uint32_t kind;
  uint32_t probe;
  uint64_t threadId;
  uint32_t point;     // data records
  uint32_t form;      // entry: its 4th argument (1000000); data: its 4th (3)
  uint32_t reserved;  // entry: its 3rd argument; exit: its 4th
  uint64_t count;     // data records: the count as given
  OssTraceDatum data[3];
  uint64_t exitValue;  // exit records: the 8 bytes behind the address
};

extern "C" {

OSS_API void ossTraceSwitch(int on);         // the word at offset 4 of the control block
OSS_API void ossTraceSetBlock(int present);  // g_pGTCB points at the block, or is null
// Tracing switches itself off once this many more records are kept (0: never).
OSS_API void ossTraceSwitchOffAfter(uint32_t records);

OSS_API void ossTraceClear(void);
OSS_API uint32_t ossTraceCount(void);    // records kept
OSS_API uint32_t ossTraceDropped(void);  // records past OSS_TRACE_MAX_RECORDS
OSS_API int ossTraceRecordAt(uint32_t index, OssTraceRecord *out);  // 1 when it exists

// One record as one line of plain text, terminated; returns the text's length.
OSS_API size_t ossTraceFormatRecord(const OssTraceRecord *record, char *buffer, size_t size);

// From now on every record is also appended to the file, one line each (null: stop).
OSS_API void ossTraceToFile(const char *path);

// What the library's load does: when QRN_TRACE_FILE names a file, switch tracing on and
// append to that file.
OSS_API void ossTraceStartFromEnvironment(void);

}  // extern "C"
