// The routine behind each probe, for people reading a trace (tests and tools).
#pragma once

#include <stdint.h>

#include "platform/trace.h"

// Gives back a string literal, so the caller must not free it. The switch is kept by hand beside
// the probe list: a probe added there without a case here comes out as nullptr, not as a build
// error.
inline const char *traceRoutineName(uint32_t probe) {
  switch (probe) {
    case PROBE_sqloScanInstalledCopies:
      return "sqloScanInstalledCopies";
    case PROBE_sqloFindInstalledCopy:
      return "sqloFindInstalledCopy";
    case PROBE_sqloGetGlobalProfileKeyPath:
      return "sqloGetGlobalProfileKeyPath";
    case PROBE_sqloGetProfilesKeyPath:
      return "sqloGetProfilesKeyPath";
    case PROBE_sqloCopyInstallRoot:
      return "sqloCopyInstallRoot";
    case PROBE_sqloAddThisToPATH:
      return "sqloAddThisToPATH";
    case PROBE_DllMain:
      return "DllMain";
    case PROBE_sqloPathIsWithin:
      return "sqloPathIsWithin";
    case PROBE_sqloGetInstallPath:
      return "sqloGetInstallPath";
    case PROBE_sqloGetPathAdditions:
      return "sqloGetPathAdditions";
    case PROBE_sqloGetClassPathEntries:
      return "sqloGetClassPathEntries";
    default:
      // Callers must test for this before building a std::string from the result.
      return nullptr;
  }
}
