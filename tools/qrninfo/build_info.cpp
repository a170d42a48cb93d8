/*
 * Formats a time stamp, the build's own among them, as UTC text by way of the Windows file time.
 */
#include "build_info.h"

#include <windows.h>

#include <stdio.h>

std::string isoTimeOf(uint64_t secondsSince1970) {
  // To the system's 100-nanosecond ticks since 1601.
  ULONGLONG ticks = (secondsSince1970 + 11644473600ULL) * 10000000ULL;
  // FILETIME takes the tick count in two halves, the low 32 bits first.
  FILETIME file = {(DWORD)ticks, (DWORD)(ticks >> 32)};
  SYSTEMTIME utc = {};
  if (!FileTimeToSystemTime(&file, &utc)) return std::string();
  char text[32];
  snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth, utc.wDay,
           utc.wHour, utc.wMinute, utc.wSecond);
  return text;
}

std::string buildTimeText() { return isoTimeOf(kBuildSourceDateEpoch); }
