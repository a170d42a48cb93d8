// qrninfo --check gathers its snapshot: one record of the machine after the load, read once,
// from which every check decides alone.
#pragma once

#include <windows.h>

#include "doctor/findings.h"
#include "report/env_diff.h"

// What became of the load of the library: the module, or why there is none.
struct LoadOutcome {
  std::wstring libraryPath;  // the library that was to be loaded
  HMODULE library = nullptr;
  DWORD error = ERROR_SUCCESS;
  DWORD traceError = ERROR_SUCCESS;  // of loading the trace library beside it first
};

// `all`: every other registered copy's folder too (CheckFacts::others).
CheckFacts gatherCheckFacts(const LoadOutcome &load, const EnvChange &path,
                            const EnvChange &classPath, bool all = false);
// The same for a library that was loaded.
CheckFacts gatherCheckFacts(HMODULE library, const EnvChange &path, const EnvChange &classPath);
