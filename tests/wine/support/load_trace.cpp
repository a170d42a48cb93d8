/*
 * Records the trace of a piece of work and turns it into text that tests can compare. traceStart
 * and traceStop bracket the work; describe makes one line per record, and expectSequence compares
 * all the lines at once, so order and count must match. The lines leave out the data of a point,
 * which a test reaches through findPoint and datumNumber.
 */
#include "load_trace.h"

#include <stdio.h>

#include "wine_test.h"

void traceStart() {
  // Off first, so that nothing is recorded while the old records are cleared.
  ossTraceSwitch(0);
  ossTraceClear();
  ossTraceSwitch(1);
}

std::vector<OssTraceRecord> traceStop() {
  // Off before the count is read, so that it still holds while the records are copied out.
  ossTraceSwitch(0);
  std::vector<OssTraceRecord> records(ossTraceCount());
  for (uint32_t i = 0; i < records.size(); ++i) ossTraceRecordAt(i, &records[i]);
  return records;
}

namespace {

const char *routineOf(uint32_t probe) {
  switch (probe) {
    case kProbeDllMain:
      return "DllMain";
    case kProbeAddThisToPath:
      return "sqloAddThisToPATH";
    case kProbeClassPathEntries:
      return "sqloGetClassPathEntries";
    default:
      return "other";
  }
}

}  // namespace

std::string describe(const OssTraceRecord &record) {
  char text[128];
  const char *routine = routineOf(record.probe);
  switch (record.kind) {
    case OSS_TRACE_ENTRY:
      snprintf(text, sizeof text, "%s entry", routine);
      break;
    case OSS_TRACE_VAR:
      snprintf(text, sizeof text, "%s point %u", routine, (unsigned)record.point);
      break;
    case OSS_TRACE_EXIT:
      snprintf(text, sizeof text, "%s exit %llx", routine, (unsigned long long)record.exitValue);
      break;
    default:
      snprintf(text, sizeof text, "%s record of kind %u", routine, (unsigned)record.kind);
  }
  return text;
}

std::vector<std::string> describeAll(const std::vector<OssTraceRecord> &records) {
  std::vector<std::string> lines;
  for (const OssTraceRecord &record : records) lines.push_back(describe(record));
  return lines;
}

std::string join(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += "\n    " + line;
  return text;
}

void expectSequence(const std::vector<OssTraceRecord> &records,
                    const std::vector<std::string> &expected) {
  std::vector<std::string> actual = describeAll(records);
  ok(actual == expected, "the trace should read%s\n  reads%s", join(expected).c_str(),
     join(actual).c_str());
}

// Gives the first match in record order. The pointer goes into the caller's vector, so it is valid
// only while that vector lives unchanged.
const OssTraceRecord *findPoint(const std::vector<OssTraceRecord> &records, uint32_t probe,
                                uint32_t point) {
  for (const OssTraceRecord &record : records) {
    if (record.kind == OSS_TRACE_VAR && record.probe == probe && record.point == point) {
      return &record;
    }
  }
  return nullptr;
}

uint64_t datumNumber(const OssTraceDatum &datum) {
  uint64_t value = 0;
  // From the last kept byte down to the first: bytes 34 12 (hex) give 0x12, then 0x1234. No kept
  // bytes give 0.
  for (uint32_t i = datum.kept; i-- > 0;) value = (value << 8) | datum.bytes[i];
  return value;
}
