/*
 * Turns the trace service's record store into values that host tests can compare: whole records,
 * one line of text per record, or a single datum. A test calls traceStart, runs the code it
 * examines, and then calls the readers. The store is the only state they share, and traceRecords
 * copies it afresh at each call, so the other readers work on copies.
 */
#include "trace_reader.h"

#include <stdio.h>
#include <string.h>

#include "platform/trace_names.h"

void traceStart(bool on) {
  ossTraceSetBlock(1);
  ossTraceClear();
  ossTraceSwitch(on ? 1 : 0);
}

std::vector<OssTraceRecord> traceRecords() {
  std::vector<OssTraceRecord> records(ossTraceCount());
  for (uint32_t i = 0; i < records.size(); ++i) ossTraceRecordAt(i, &records[i]);
  return records;
}

std::vector<std::string> traceSummary() {
  std::vector<std::string> lines;
  for (const OssTraceRecord &r : traceRecords()) {
    const char *name = traceRoutineName(r.probe);
    char line[160];
    char probe[16];
    snprintf(probe, sizeof probe, "0x%08X", r.probe);
    const char *routine = name ? name : probe;
    switch (r.kind) {
      case OSS_TRACE_ENTRY:
        snprintf(line, sizeof line, "%s entry", routine);
        break;
      case OSS_TRACE_VAR:
        snprintf(line, sizeof line, "%s point %u", routine, r.point);
        break;
      default:
        snprintf(line, sizeof line, "%s exit %llx", routine, (unsigned long long)r.exitValue);
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> traceSummaryOf(uint32_t probe) {
  std::vector<std::string> lines;
  std::vector<OssTraceRecord> records = traceRecords();
  std::vector<std::string> all = traceSummary();
  // traceSummary gives exactly one line per record, so index i means the same record in both
  // vectors, provided nothing is recorded between the two reads.
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].probe == probe) lines.push_back(all[i]);
  }
  return lines;
}

std::vector<OssTraceRecord> tracePoints(uint32_t probe, uint32_t point) {
  std::vector<OssTraceRecord> found;
  for (const OssTraceRecord &r : traceRecords()) {
    if (r.kind == OSS_TRACE_VAR && r.probe == probe && r.point == point) found.push_back(r);
  }
  return found;
}

std::string datumBytes(const OssTraceRecord &record, int index) {
  const OssTraceDatum &d = record.data[index];
  return std::string((const char *)d.bytes, d.kept);
}

std::string datumText(const OssTraceRecord &record, int index) {
  std::string bytes = datumBytes(record, index);
  return bytes.substr(0, strnlen(bytes.c_str(), bytes.size()));
}

uint64_t datumNumber(const OssTraceRecord &record, int index) {
  const OssTraceDatum &d = record.data[index];
  uint64_t value = 0;
  // Runs from the highest kept byte down: bytes 34 12 give 0x12, then 0x1234. Bytes past the
  // eighth are left out, and an empty datum gives 0.
  for (uint32_t i = d.kept < 8 ? d.kept : 8; i-- > 0;) value = (value << 8) | d.bytes[i];
  return value;
}
