// Reading back what the library recorded with the stand-in trace service, in host tests.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "ossse_test.h"

// Tracing on (or off), with an empty record store.
void traceStart(bool on = true);

std::vector<OssTraceRecord> traceRecords();

// One short line per record: "<routine> entry", "<routine> point <N>", "<routine> exit
// <value in hex>", for comparing whole sequences.
std::vector<std::string> traceSummary();

// The summary lines of one probe only.
std::vector<std::string> traceSummaryOf(uint32_t probe);

// The records of one probe and point, in order.
std::vector<OssTraceRecord> tracePoints(uint32_t probe, uint32_t point);

// A datum read back as the bytes that were recorded, as text (up to the first NUL), or as
// a little-endian number of its size.
std::string datumBytes(const OssTraceRecord &record, int index);
std::string datumText(const OssTraceRecord &record, int index);
uint64_t datumNumber(const OssTraceRecord &record, int index);
