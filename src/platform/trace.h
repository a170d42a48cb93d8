// How the library's traced routines report to the product's trace service.
//
// Every helper reads the trace switch afresh and records only while it is on, so a
// routine may record its exit without its entry when tracing changes in between.
#pragma once

#include <stdint.h>

// One probe per traced routine.
enum : uint32_t {
  PROBE_sqloScanInstalledCopies = 0x187804D6,
  PROBE_sqloFindInstalledCopy = 0x187804D7,
  PROBE_sqloGetGlobalProfileKeyPath = 0x187804D8,
  PROBE_sqloGetProfilesKeyPath = 0x187804D9,
  PROBE_sqloCopyInstallRoot = 0x187804DA,
  PROBE_sqloAddThisToPATH = 0x187804DB,
  PROBE_DllMain = 0x187804DC,
  PROBE_sqloPathIsWithin = 0x187804F4,
  PROBE_sqloGetInstallPath = 0x18780515,
  PROBE_sqloGetPathAdditions = 0x1878051A,
  PROBE_sqloGetClassPathEntries = 0x1878051B,
};

// The fixed arguments of the record calls.
enum : uint32_t {
  TRACE_ENTRY_FORM = 1000000,
  TRACE_VAR_FORM = 3,
};

extern "C" {

// Nonzero while the trace service says tracing is on.
int sqloTraceOn(void);

// The calling thread's identifier, widened to 64 bits with the upper half zero.
uint64_t sqloTraceThreadID(void);

void sqloTraceEntry(uint32_t probe);

// A data point of one, two or three data, each given by address and size in bytes.
void sqloTraceData(uint32_t probe, uint32_t point, const void *p1, uint64_t n1);
void sqloTraceData2(uint32_t probe, uint32_t point, const void *p1, uint64_t n1, const void *p2,
                    uint64_t n2);
void sqloTraceData3(uint32_t probe, uint32_t point, const void *p1, uint64_t n1, const void *p2,
                    uint64_t n2, const void *p3, uint64_t n3);

// A text datum is recorded at its length without the terminator.
void sqloTraceText(uint32_t probe, uint32_t point, const char *psz);

void sqloTraceExit(uint32_t probe, uint64_t exitValue);

}  // extern "C"

// Exit values: a result code is sign-extended, a flag or unsigned result zero-extended.
inline uint64_t sqloExitOfCode(uint32_t rc) { return (uint64_t)(int64_t)(int32_t)rc; }
inline uint64_t sqloExitOfFlag(uint32_t flag) { return (uint64_t)flag; }
