// What this library imports from the product's OS-services and trace library,
// QRNOSSE_ZUDUVED364, exactly as it calls it. Any implementation of these call sites will
// do; the library reads no result of a trace call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(QRNOSSE_BUILD)
#define OSS_API __declspec(dllimport)
#elif defined(_WIN32)
#define OSS_API __declspec(dllexport)
#else
#define OSS_API
#endif

extern "C" {

// Trace control block. Tracing is on when the pointer is non-null and the 32-bit word at
// byte offset 4 of the block is non-zero; nothing else of the block is read.
OSS_API extern void *g_pGTCB;

// The calling thread's identifier.
OSS_API uint32_t ossThreadID(void);

// Entry record: (thread id, probe, 0, 1000000).
OSS_API uint32_t _gtraceEntry(uint64_t threadId, uint32_t probe, uint32_t reserved,
                              uint32_t entryForm);

// Data record: (thread id, probe, point, 3, count, then count times: 0, size, address).
// The count and every datum value are 64-bit.
OSS_API uint32_t _gtraceVar(uint64_t threadId, uint32_t probe, uint32_t point, uint32_t form,
                            uint64_t count, ...);

// Exit record: (thread id, probe, address of the 8-byte exit value, 0).
OSS_API uint32_t _gtraceExit(uint64_t threadId, uint32_t probe, const uint64_t *pExitValue,
                             uint32_t reserved);

// printf-style formatting of at most size bytes, terminator included.
OSS_API int ossSnprintf(char *buffer, size_t size, const char *format, ...);

}  // extern "C"
