// The stand-in trace service's records of the load, made readable.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "ossse_test.h"

// The test exports of the stand-in QRNOSSE_ZUDUVED364.dll, found at run time: the product's
// own library lacks them, and qrninfo must start without either.
struct TraceService {
  HMODULE module = nullptr;
  void (*pfnSwitch)(int) = nullptr;
  uint32_t (*pfnCount)(void) = nullptr;
  int (*pfnRecordAt)(uint32_t, OssTraceRecord *) = nullptr;
  uint32_t (*pfnDropped)(void) = nullptr;  // optional
  std::string unavailable;                 // why tracing cannot be shown (UTF-8); empty when it can
};

struct TraceReport {
  bool requested = false;
  std::string unavailable;  // empty: records holds the load's records
  std::vector<OssTraceRecord> records;
  uint32_t dropped = 0;
};

// Loads the trace service by its full path (before the library, so that the library binds
// to this very module) and looks up its test exports.
TraceService openTraceService(const std::wstring &path);

// Switches tracing on; returns the number of records already kept, which are not the load's.
uint32_t traceStart(const TraceService &service);
TraceReport traceFinish(const TraceService &service, uint32_t firstRecord);

// One datum as a person reads it.
struct DatumView {
  uint64_t size = 0;       // as recorded
  bool truncated = false;  // the service kept fewer bytes than size
  bool isNumber = false;
  uint64_t number = 0;
  const char *codeName = nullptr;  // the result code's name, when the number is one
  bool isText = false;
  std::string text;        // UTF-8
  uint64_t textBytes = 0;  // the text's length as recorded, in the ANSI code page
  std::string hex;         // the kept bytes, when they are neither number nor text
};

DatumView describeDatum(const OssTraceDatum &datum);

// The name of a result code (RC_...), or null.
const char *resultCodeName(uint32_t code);

enum ExitKind { EXIT_FLAG, EXIT_NONE, EXIT_CODE, EXIT_UNKNOWN };
ExitKind exitKindOf(uint32_t probe);

// The exit value as printed: "1" for a flag, "0x800F00C2 RC_BUFFER_TOO_SMALL" for a code.
std::string exitValueText(uint32_t probe, uint64_t value);

// "entry", "point N" or "exit"
const char *recordKindText(uint32_t kind);

// The routine's name, or "probe 0x........" for a probe that has none.
std::string routineText(uint32_t probe);

// The system's words for the error code that a data point records (the module path or a
// variable that could not be read, a registry key or value that could not be opened); empty
// for any other record.
std::string pointErrorText(const OssTraceRecord &record);

std::string recordLine(const OssTraceRecord &record);

void printTrace(std::string *out, const TraceReport &report);
