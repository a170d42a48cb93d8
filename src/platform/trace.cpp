/*
 * Hands the library's trace records to the service. Each recording helper tests the switch first,
 * so with tracing off it costs one check and makes no service call. Results of the record calls
 * are dropped, so tracing cannot change what a traced routine returns.
 */
#include "platform/trace.h"

#include <string.h>

#include "platform/oss_interface.h"

extern "C" {

int sqloTraceOn(void) {
  // Read the pointer, then the word, every time: the service may switch at any moment.
  const volatile unsigned char *pBlock = (const volatile unsigned char *)g_pGTCB;
  if (pBlock == nullptr) return 0;
  uint32_t word;
  // Copied by bytes because the block has no declared type here; this needs no particular
  // alignment.
  memcpy(&word, (const void *)(pBlock + 4), sizeof word);
  return word != 0;
}

uint64_t sqloTraceThreadID(void) { return (uint64_t)ossThreadID(); }

void sqloTraceEntry(uint32_t probe) {
  if (!sqloTraceOn()) return;
  _gtraceEntry(sqloTraceThreadID(), probe, 0, TRACE_ENTRY_FORM);
}

void sqloTraceData(uint32_t probe, uint32_t point, const void *p1, uint64_t n1) {
  if (!sqloTraceOn()) return;
  // The variadic arguments carry no parameter types, so a plain 0 would travel as an int where the
  // service reads 64 bits.
  _gtraceVar(sqloTraceThreadID(), probe, point, TRACE_VAR_FORM, (uint64_t)1, (uint64_t)0, n1, p1);
}

void sqloTraceData2(uint32_t probe, uint32_t point, const void *p1, uint64_t n1, const void *p2,
                    uint64_t n2) {
  if (!sqloTraceOn()) return;
  _gtraceVar(sqloTraceThreadID(), probe, point, TRACE_VAR_FORM, (uint64_t)2, (uint64_t)0, n1, p1,
             (uint64_t)0, n2, p2);
}

void sqloTraceData3(uint32_t probe, uint32_t point, const void *p1, uint64_t n1, const void *p2,
                    uint64_t n2, const void *p3, uint64_t n3) {
  if (!sqloTraceOn()) return;
  _gtraceVar(sqloTraceThreadID(), probe, point, TRACE_VAR_FORM, (uint64_t)3, (uint64_t)0, n1, p1,
             (uint64_t)0, n2, p2, (uint64_t)0, n3, p3);
}

void sqloTraceText(uint32_t probe, uint32_t point, const char *psz) {
  if (!sqloTraceOn()) return;
  // strlen runs behind the switch test, so an untraced call does not walk the text.
  sqloTraceData(probe, point, psz, (uint64_t)strlen(psz));
}

void sqloTraceExit(uint32_t probe, uint64_t exitValue) {
  if (!sqloTraceOn()) return;
  uint64_t value = exitValue;
  _gtraceExit(sqloTraceThreadID(), probe, &value, 0);
}

}  // extern "C"
