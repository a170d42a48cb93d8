// The stand-in trace service's records of this process, as the tests of the real DLL's
// load read them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "ossse_test.h"

// The probes of the routines that run at load.
const uint32_t kProbeDllMain = 0x187804DC;
const uint32_t kProbeAddThisToPath = 0x187804DB;
const uint32_t kProbeClassPathEntries = 0x1878051B;

// Clears what was kept and switches the trace on.
void traceStart();
// Switches the trace off and returns every record kept since traceStart.
std::vector<OssTraceRecord> traceStop();

// "<routine> entry", "<routine> point <N>", "<routine> exit <value in hex>".
std::string describe(const OssTraceRecord &record);
std::vector<std::string> describeAll(const std::vector<OssTraceRecord> &records);

// The lines, each on a line of its own and indented, for a message.
std::string join(const std::vector<std::string> &lines);

void expectSequence(const std::vector<OssTraceRecord> &records,
                    const std::vector<std::string> &expected);

// The data point of the routine, or null.
const OssTraceRecord *findPoint(const std::vector<OssTraceRecord> &records, uint32_t probe,
                                uint32_t point);

// The number a datum holds (little-endian, as many bytes as were kept).
uint64_t datumNumber(const OssTraceDatum &datum);
