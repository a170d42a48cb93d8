// Everything qrninfo learned about one load of the library.
#pragma once

#include <stdint.h>

#include <string>

#include "copies_report.h"
#include "env_diff.h"
#include "level_decode.h"
#include "trace_print.h"

struct QrnInfoReport {
  std::wstring libraryPath;
  bool markerExported = false;  // sqlzThisIsAQRNLibrary
  int32_t markerValue = 0;
  LevelFacts level;
  bool raw = false;
  bool env = false;
  EnvChange path;
  EnvChange classPath;
  TraceReport trace;    // trace.requested: --trace was given
  CopiesReport copies;  // copies.requested: --copies was given
};
