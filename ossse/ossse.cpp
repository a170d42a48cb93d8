// Stand-in for the product's OS-services and trace library: the trace switch, the record
// calls, the thread identifier and the bounded print, as the library calls them.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "ossse_test.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
// Keeps trace records in a fixed array and renders them as lines of text. Each trace call reserves
// a slot, fills it and hands it to finish, which appends the line to a file when a path is set and
// counts down the automatic switch-off. None of the trace calls tests traceOn, so a call made
// while it is 0 is still recorded; the switch is for whoever reads the block through g_pGTCB.
struct ControlBlock {
  uint32_t version;
  uint32_t traceOn;  // offset 4: the switch
  uint32_t reserved[14];
};
ControlBlock g_block = {1, 0, {0}};

OssTraceRecord g_records[OSS_TRACE_MAX_RECORDS];
// Counts reservations, not kept records, and runs on past the array: after 4100 calls
// ossTraceCount gives 4096 and ossTraceDropped 4.
std::atomic<uint32_t> g_next{0};
std::atomic<uint32_t> g_offAfter{0};
char g_filePath[1024];

OssTraceRecord *reserve(uint32_t kind, uint64_t threadId, uint32_t probe) {
  // The atomic step gives concurrent callers different slots without a lock. The slot counts as
  // kept from here on, before its fields are filled.
  uint32_t index = g_next.fetch_add(1);
  if (index >= OSS_TRACE_MAX_RECORDS) return nullptr;
  OssTraceRecord *record = &g_records[index];
  // ossTraceClear resets only the counters, so a reused slot still holds its old record until
  // this.
  memset(record, 0, sizeof *record);
  record->kind = kind;
  record->threadId = threadId;
  record->probe = probe;
  return record;
}

void keepDatum(OssTraceDatum *datum, uint64_t flags, uint64_t size, const void *address) {
  datum->flags = flags;
  datum->size = size;
  // Compared in 64 bits before narrowing. A size of 600 keeps 512 bytes while datum->size stays
  // 600, which putDatum later shows as a trailing " ...".
  datum->kept = size < OSS_TRACE_DATUM_BYTES ? (uint32_t)size : OSS_TRACE_DATUM_BYTES;
  if (address == nullptr) datum->kept = 0;
  if (datum->kept != 0) memcpy(datum->bytes, address, datum->kept);
}

void appendToFile(const OssTraceRecord *record) {
  if (g_filePath[0] == '\0') return;
  char line[4096];
  // Three data of 512 non-text bytes need 3 * 3 * 512 = 4608 characters for their hex alone, so
  // such a line is cut at 4095.
  ossTraceFormatRecord(record, line, sizeof line);
  FILE *file = fopen(g_filePath, "a");
  if (file == nullptr) return;
  fprintf(file, "%s\n", line);
  fclose(file);
}

// A dropped record arrives as null and is neither written nor counted towards the switch-off.
void finish(const OssTraceRecord *record) {
  if (record == nullptr) return;
  appendToFile(record);
  uint32_t left = g_offAfter.load();
  // fetch_sub returns the value before the step, so only the call that takes the counter from 1 to
  // 0 clears the switch.
  if (left != 0 && g_offAfter.fetch_sub(1) == 1) g_block.traceOn = 0;
}

// Appends to a bounded text; never writes past size.
struct Text {
  char *buffer;
  size_t size;
  size_t length;
};

void put(Text *text, const char *format, ...) {
  if (text->length + 1 >= text->size) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text->buffer + text->length, text->size - text->length, format, args);
  va_end(args);
  if (n < 0) return;
  text->length += (size_t)n;
  // vsnprintf returns the length it wanted. With size 10 and length 6, a piece of 8 gives 14,
  // which becomes 9, the terminator's index; later calls then return at the first test.
  if (text->length >= text->size) text->length = text->size - 1;
}

bool printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

void putDatum(Text *text, const OssTraceDatum *datum) {
  put(text, "(%llu bytes)", (unsigned long long)datum->size);
  if (datum->size == 0) return;
  uint32_t n = datum->kept;
  uint32_t textEnd = 0;
  while (textEnd < n && datum->bytes[textEnd] != 0 && printable(datum->bytes[textEnd])) ++textEnd;
  uint32_t zeros = 0;
  for (uint32_t i = textEnd; i < n && datum->bytes[i] == 0; ++i) ++zeros;
  // Text is a printable run followed by nothing but zeros: 41 42 00 00 gives 2 + 2 == 4, while 41
  // 00 42 gives 1 + 1 against 3 and is shown as hex.
  bool isText = textEnd + zeros == n;
  uint64_t size = datum->size;
  if (size == 1 || size == 2 || size == 4 || size == 8) {
    uint64_t value = 0;
    // Goes from the last byte down, so the bytes are read as little-endian: 01 02 becomes 0x0201
    // (513).
    for (uint32_t i = n; i-- > 0;) value = (value << 8) | datum->bytes[i];
    put(text, " 0x%0*llX (%llu)", (int)(2 * size), (unsigned long long)value,
        (unsigned long long)value);
    // A number whose bytes also read as text is shown both ways: 41 00 00 00 gives 0x00000041 (65)
    // "A" + 3 NUL.
    if (!isText || textEnd == 0) return;
  }
  if (isText) {
    put(text, " \"");
    for (uint32_t i = 0; i < textEnd; ++i) {
      char c = (char)datum->bytes[i];
      put(text, c == '"' ? "\\\"" : "%c", c);
    }
    put(text, "\"");
    if (zeros != 0) put(text, " + %u NUL", zeros);
  } else {
    put(text, " hex");
    for (uint32_t i = 0; i < n; ++i) put(text, " %02X", datum->bytes[i]);
  }
  // Also reached for a null address, where nothing was kept: size 10 prints as "" ...
  if (size > n) put(text, " ...");
}

uint32_t currentThreadId() {
#ifdef _WIN32
  return (uint32_t)GetCurrentThreadId();
#else
  return (uint32_t)syscall(SYS_gettid);
#endif
}
}  // namespace

extern "C" {

OSS_API void *g_pGTCB = &g_block;

OSS_API uint32_t ossThreadID(void) { return currentThreadId(); }

OSS_API uint32_t _gtraceEntry(uint64_t threadId, uint32_t probe, uint32_t reserved,
                              uint32_t entryForm) {
  OssTraceRecord *record = reserve(OSS_TRACE_ENTRY, threadId, probe);
  if (record != nullptr) {
    record->reserved = reserved;
    record->form = entryForm;
  }
  finish(record);
  return 0;
}

OSS_API uint32_t _gtraceVar(uint64_t threadId, uint32_t probe, uint32_t point, uint32_t form,
                            uint64_t count, ...) {
  OssTraceRecord *record = reserve(OSS_TRACE_VAR, threadId, probe);
  if (record == nullptr) return 0;
  record->point = point;
  record->form = form;
  record->count = count;
  va_list args;
  va_start(args, count);
  // record->count keeps the caller's number, but at most three triples are read, as many as data[]
  // holds.
  uint64_t n = count < 3 ? count : 3;
  for (uint64_t i = 0; i < n; ++i) {
    // The caller must pass flags and size as full 64-bit values, in the order flags, size,
    // address, because va_arg cannot check them.
    uint64_t flags = va_arg(args, uint64_t);
    uint64_t size = va_arg(args, uint64_t);
    const void *address = va_arg(args, const void *);
    keepDatum(&record->data[i], flags, size, address);
  }
  va_end(args);
  finish(record);
  return 0;
}

OSS_API uint32_t _gtraceExit(uint64_t threadId, uint32_t probe, const uint64_t *pExitValue,
                             uint32_t reserved) {
  OssTraceRecord *record = reserve(OSS_TRACE_EXIT, threadId, probe);
  if (record != nullptr) {
    record->reserved = reserved;
    // Without an address the exit value stays 0 from the clearing in reserve.
    if (pExitValue != nullptr) memcpy(&record->exitValue, pExitValue, sizeof(uint64_t));
  }
  finish(record);
  return 0;
}

// Returns what vsnprintf returns, so a cut text reports its full length: "abcdef" into 4 bytes
// leaves "abc" and returns 6.
OSS_API int ossSnprintf(char *buffer, size_t size, const char *format, ...) {
  if (buffer == nullptr || size == 0) return -1;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, size, format, args);
  va_end(args);
  buffer[size - 1] = '\0';
  return n;
}

OSS_API void ossTraceSwitch(int on) { g_block.traceOn = on ? 1 : 0; }
OSS_API void ossTraceSetBlock(int present) { g_pGTCB = present ? &g_block : nullptr; }
OSS_API void ossTraceSwitchOffAfter(uint32_t records) { g_offAfter.store(records); }

// The switch, the file path and the old record contents stay; only the counters go back to 0.
OSS_API void ossTraceClear(void) {
  g_next.store(0);
  g_offAfter.store(0);
}

OSS_API uint32_t ossTraceCount(void) {
  uint32_t n = g_next.load();
  return n < OSS_TRACE_MAX_RECORDS ? n : OSS_TRACE_MAX_RECORDS;
}

OSS_API uint32_t ossTraceDropped(void) {
  uint32_t n = g_next.load();
  return n > OSS_TRACE_MAX_RECORDS ? n - OSS_TRACE_MAX_RECORDS : 0;
}

OSS_API int ossTraceRecordAt(uint32_t index, OssTraceRecord *out) {
  if (index >= ossTraceCount() || out == nullptr) return 0;
  *out = g_records[index];
  return 1;
}

OSS_API size_t ossTraceFormatRecord(const OssTraceRecord *record, char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  Text text = {buffer, size, 0};
  buffer[0] = '\0';
  put(&text, "tid %llu probe 0x%08X ", (unsigned long long)record->threadId, record->probe);
  switch (record->kind) {
    case OSS_TRACE_ENTRY:
      put(&text, "entry");
      break;
    case OSS_TRACE_EXIT:
      put(&text, "exit 0x%016llX", (unsigned long long)record->exitValue);
      break;
    case OSS_TRACE_VAR: {
      put(&text, "point %u:", record->point);
      uint64_t n = record->count < 3 ? record->count : 3;
      for (uint64_t i = 0; i < n; ++i) {
        put(&text, i == 0 ? " " : " | ");
        putDatum(&text, &record->data[i]);
      }
      break;
    }
    default:
      put(&text, "unknown record");
  }
  // The length after any cut, so it is below size.
  return text.length;
}

OSS_API void ossTraceToFile(const char *path) {
  if (path == nullptr) {
    g_filePath[0] = '\0';
    return;
  }
  snprintf(g_filePath, sizeof g_filePath, "%s", path);
}

OSS_API void ossTraceStartFromEnvironment(void) {
  char path[sizeof g_filePath];
#ifdef _WIN32
  // The process may have set it after the run time took its copy of the environment.
  DWORD n = GetEnvironmentVariableA("QRN_TRACE_FILE", path, sizeof path);
  // A result of sizeof path or more is the size needed, and the buffer then holds no usable path.
  if (n == 0 || n >= sizeof path) return;
#else
  const char *value = getenv("QRN_TRACE_FILE");
  if (value == nullptr || strlen(value) >= sizeof path) return;
  snprintf(path, sizeof path, "%s", value);
#endif
  if (path[0] == '\0') return;
  // Set before the switch, so that the first record made after tracing reads as on also reaches
  // the file.
  ossTraceToFile(path);
  ossTraceSwitch(1);
}

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID reserved) {
  (void)hInstance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) ossTraceStartFromEnvironment();
  return TRUE;
}
#endif

}  // extern "C"
