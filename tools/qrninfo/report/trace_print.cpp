/*
 * Runs a trace service around the load of a library and turns its records into readable text. The
 * order is openTraceService, traceStart, the load, traceFinish, then printTrace. A reason in
 * unavailable passes from the service to the report, and the later steps then call none of the
 * service's functions. describeDatum decides whether recorded bytes are a number, text or raw
 * bytes, and recordLine and pointErrorText build on its answer.
 */
#include "report/trace_print.h"

#include <string.h>

#include "platform/trace_names.h"
#include "report/library.h"
#include "result_codes.h"
#include "text/counted.h"
#include "text/output.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

struct CodeName {
  uint32_t code;
  const char *name;
};

const CodeName kCodeNames[] = {
    {RC_OK, "RC_OK"},
    {RC_BUFFER_TOO_SMALL, "RC_BUFFER_TOO_SMALL"},
    {RC_NULL_ARGUMENT, "RC_NULL_ARGUMENT"},
    {RC_COPY_NOT_FOUND, "RC_COPY_NOT_FOUND"},
    {RC_NAME_TOO_LONG, "RC_NAME_TOO_LONG"},
    {RC_ACCESS_DENIED, "RC_ACCESS_DENIED"},
    {RC_KEY_NOT_FOUND, "RC_KEY_NOT_FOUND"},
    {RC_REGISTRY_ERROR, "RC_REGISTRY_ERROR"},
    {RC_NO_MATCHING_COPY, "RC_NO_MATCHING_COPY"},
};

// The data points whose value is a system error code.
const struct {
  uint32_t probe;
  // Point numbers belong to their routine, so both fields must match: 40 is an error point in
  // sqloAddThisToPATH and not in DllMain.
  uint32_t point;
} kErrorPoints[] = {
    {PROBE_DllMain, 50},
    {PROBE_sqloAddThisToPATH, 20},
    {PROBE_sqloAddThisToPATH, 40},
    {PROBE_sqloAddThisToPATH, 120},
    {PROBE_sqloAddThisToPATH, 140},
    {PROBE_sqloScanInstalledCopies, 32},
    {PROBE_sqloScanInstalledCopies, 33},
};

bool isNumberSize(uint64_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

bool isAsciiText(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Characters of the ANSI code page count as text; control characters do not.
bool isTextByte(unsigned char c) { return c >= 0x20 && c != 0x7F; }

// A 64-bit value that is a 32-bit code widened (zero- or sign-extended), as that code.
bool asCode(uint64_t value, uint32_t *pCode) {
  uint32_t low = (uint32_t)value;
  uint64_t signExtended = (uint64_t)(int64_t)(int32_t)low;
  // 0x00000000800F00C2 and 0xFFFFFFFF800F00C2 both pass and give 0x800F00C2; 0x00000001800F00C2
  // fails, as its upper half is neither zeros nor copies of the sign bit. *pCode is left alone
  // then.
  if (value != low && value != signExtended) return false;
  *pCode = low;
  return true;
}

std::string datumLine(const DatumView &view) {
  char text[64];
  std::string line;
  if (view.isNumber) {
    snprintf(text, sizeof text, "0x%0*llX (%llu)", (int)(2 * view.size),
             (unsigned long long)view.number, (unsigned long long)view.number);
    line = text;
    if (view.codeName != nullptr) line += std::string(" ") + view.codeName;
    if (view.isText) line += " \"" + view.text + "\"";
    return line;
  }
  if (view.isText) {
    line = "\"" + view.text + "\"";
    if (view.truncated) line += "...";
    // A text read from a fixed buffer: the buffer's size tells which one it was.
    if (view.size != view.textBytes) {
      line += " (" + counted(view.size, "byte", "bytes") + ")";
    }
    return line;
  }
  line = counted(view.size, "byte", "bytes") + ":";
  for (size_t i = 0; i + 1 < view.hex.size(); i += 2) line += " " + view.hex.substr(i, 2);
  if (view.truncated) line += " ...";
  return line;
}

}  // namespace

// The module stays loaded on return, also when the exports are missing, and the function pointers
// are good only while it is. An empty unavailable, not a module that is set, tells that the
// pointers can be used.
TraceService openTraceService(const std::wstring &path) {
  TraceService service;
  DWORD error = ERROR_SUCCESS;
  service.module = loadModuleAt(path, &error);
  if (service.module == nullptr) {
    service.unavailable =
        "cannot load " + shown(path) + ": " + systemErrorText(error, fileNameOf(path));
    return service;
  }
  service.pfnSwitch = moduleExport<void (*)(int)>(service.module, "ossTraceSwitch");
  service.pfnCount = moduleExport<uint32_t (*)(void)>(service.module, "ossTraceCount");
  service.pfnRecordAt =
      moduleExport<int (*)(uint32_t, OssTraceRecord *)>(service.module, "ossTraceRecordAt");
  service.pfnDropped = moduleExport<uint32_t (*)(void)>(service.module, "ossTraceDropped");
  // ossTraceDropped is not required; traceFinish checks for it and leaves dropped at 0 without it.
  if (service.pfnSwitch == nullptr || service.pfnCount == nullptr ||
      service.pfnRecordAt == nullptr) {
    service.unavailable = shown(path) + " has no test trace exports (a product library)";
  }
  return service;
}

uint32_t traceStart(const TraceService &service) {
  if (!service.unavailable.empty()) return 0;
  // Counted before the switch goes on, so the number is the index of the first record added after
  // it.
  uint32_t first = service.pfnCount();
  service.pfnSwitch(1);
  return first;
}

TraceReport traceFinish(const TraceService &service, uint32_t firstRecord) {
  TraceReport report;
  report.requested = true;
  report.unavailable = service.unavailable;
  if (!report.unavailable.empty()) return report;
  service.pfnSwitch(0);
  uint32_t count = service.pfnCount();
  // With firstRecord 5 and a count of 8 this reads records 5, 6 and 7. One that the service does
  // not hand over is skipped, so the report may hold fewer than the difference.
  for (uint32_t i = firstRecord; i < count; ++i) {
    OssTraceRecord record;
    memset(&record, 0, sizeof record);
    if (service.pfnRecordAt(i, &record)) report.records.push_back(record);
  }
  if (service.pfnDropped != nullptr) report.dropped = service.pfnDropped();
  return report;
}

const char *resultCodeName(uint32_t code) {
  for (const CodeName &entry : kCodeNames) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

DatumView describeDatum(const OssTraceDatum &datum) {
  DatumView view;
  view.size = datum.size;
  // Held to the size of bytes, so a larger kept in the record cannot make the loops below read
  // past the array.
  uint32_t kept = datum.kept <= OSS_TRACE_DATUM_BYTES ? datum.kept : OSS_TRACE_DATUM_BYTES;
  view.truncated = kept < datum.size;
  const unsigned char *bytes = datum.bytes;

  if (isNumberSize(datum.size) && kept == datum.size) {
    view.isNumber = true;
    // The lowest byte comes first in the record, so the loop goes from the last byte down: 14 00
    // 00 00 becomes 0x14.
    for (uint32_t i = kept; i-- > 0;) view.number = (view.number << 8) | bytes[i];
    uint32_t code = 0;
    // 0 is no result code here: as a datum it is far more often a flag or a size.
    if (datum.size >= 4 && asCode(view.number, &code) && code != RC_OK) {
      view.codeName = resultCodeName(code);
    }
    // A short text recorded at its length looks like a number too; show both.
    bool ascii = true;
    for (uint32_t i = 0; i < kept; ++i) ascii = ascii && isAsciiText(bytes[i]);
    // The four bytes 50 41 54 48 give both 0x48544150 and "PATH"; a single byte such as 41 is
    // shown as a number alone.
    if (ascii && datum.size > 1) {
      view.isText = true;
      view.text.assign((const char *)bytes, kept);
      view.textBytes = kept;
    }
    return view;
  }

  // Text here means a run of text bytes, then zeros, and nothing after them. 51 52 4E 00 00 00 has
  // textEnd 3 and zeros 3, which make up the 6 bytes kept, so it is "QRN". A control character, or
  // text after a zero, leaves the sum short and the datum goes out as hex. A datum with no bytes
  // counts as empty text.
  uint32_t textEnd = 0;
  while (textEnd < kept && isTextByte(bytes[textEnd])) ++textEnd;
  uint32_t zeros = 0;
  while (textEnd + zeros < kept && bytes[textEnd + zeros] == 0) ++zeros;
  if (textEnd + zeros == kept) {
    view.isText = true;
    view.text = utf8FromAnsi(std::string((const char *)bytes, textEnd));
    view.textBytes = textEnd;
    // Zeros after the text are its terminator and padding, not a cut.
    if (zeros != 0) view.truncated = false;
  } else {
    view.hex = hexOf(bytes, kept);
  }
  return view;
}

ExitKind exitKindOf(uint32_t probe) {
  switch (probe) {
    case PROBE_DllMain:
    case PROBE_sqloAddThisToPATH:
    case PROBE_sqloPathIsWithin:
      return EXIT_FLAG;
    case PROBE_sqloCopyInstallRoot:
      return EXIT_NONE;
    default:
      // A probe with a name counts as returning a result code unless it is listed above, so a new
      // routine that returns a flag or nothing needs its own case here.
      return traceRoutineName(probe) != nullptr ? EXIT_CODE : EXIT_UNKNOWN;
  }
}

std::string exitValueText(uint32_t probe, uint64_t value) {
  char text[64];
  uint32_t code = 0;
  switch (exitKindOf(probe)) {
    case EXIT_FLAG:
    case EXIT_NONE:
      snprintf(text, sizeof text, "%llu", (unsigned long long)value);
      return text;
    case EXIT_CODE:
      if (asCode(value, &code)) {
        const char *name = resultCodeName(code);
        snprintf(text, sizeof text, "0x%08X%s%s", code, name ? " " : "", name ? name : "");
        return text;
      }
      break;
    case EXIT_UNKNOWN:
      break;
  }
  // Reached by unknown probes and by a code probe whose value is no widened 32-bit code; all 16
  // digits are printed so that nothing is lost.
  snprintf(text, sizeof text, "0x%016llX", (unsigned long long)value);
  return text;
}

const char *recordKindText(uint32_t kind) {
  switch (kind) {
    case OSS_TRACE_ENTRY:
      return "entry";
    case OSS_TRACE_VAR:
      return "point";
    case OSS_TRACE_EXIT:
      return "exit";
    default:
      return "unknown";
  }
}

std::string routineText(uint32_t probe) {
  const char *name = traceRoutineName(probe);
  if (name != nullptr) return name;
  char text[32];
  snprintf(text, sizeof text, "probe 0x%08X", probe);
  return text;
}

std::string pointErrorText(const OssTraceRecord &record) {
  if (record.kind != OSS_TRACE_VAR || record.count < 1) return std::string();
  for (const auto &point : kErrorPoints) {
    if (point.probe != record.probe || point.point != record.point) continue;
    DatumView view = describeDatum(record.data[0]);
    // The message needs a whole four-byte code; a datum of another size, or one cut short, gets
    // none.
    if (!view.isNumber || view.size != 4) return std::string();
    return systemMessage((DWORD)view.number);
  }
  return std::string();
}

std::string recordLine(const OssTraceRecord &record) {
  std::string line = routineText(record.probe) + " " + recordKindText(record.kind);
  char text[64];
  if (record.kind == OSS_TRACE_VAR) {
    snprintf(text, sizeof text, " %u:", record.point);
    line += text;
    uint64_t count = record.count < 3 ? record.count : 3;
    for (uint64_t i = 0; i < count; ++i) {
      line += i == 0 ? " " : ", ";
      line += datumLine(describeDatum(record.data[i]));
    }
    if (record.count > 3) {
      snprintf(text, sizeof text, " (count %llu; 3 kept)", (unsigned long long)record.count);
      line += text;
    }
    std::string error = pointErrorText(record);
    if (!error.empty()) line += " - " + error;
  } else if (record.kind == OSS_TRACE_EXIT) {
    line += " " + exitValueText(record.probe, record.exitValue);
  }
  return line;
}

void printTrace(std::string *out, const TraceReport &report) {
  if (!report.unavailable.empty()) {
    appendf(out, "Trace: tracing is not available: %s\n", report.unavailable.c_str());
    return;
  }
  appendf(out, "Trace of the load (%s)\n",
          counted(report.records.size(), "record", "records").c_str());
  for (const OssTraceRecord &record : report.records) {
    appendf(out, "  %s\n", recordLine(record).c_str());
  }
  // The count in the heading covers just the records that were read, so those the service had no
  // room for are told separately.
  if (report.dropped != 0) {
    appendf(out, "  (%s did not fit the trace service's store)\n",
            counted(report.dropped, "more record", "more records").c_str());
  }
}
