// Everything qrninfo learned about one load of the library.
#pragma once

#include <stdint.h>

#include <string>

#include "report/copies_report.h"
#include "report/env_diff.h"
#include "report/level_decode.h"
#include "report/trace_print.h"

struct QrnInfoReport {
  std::wstring libraryPath;  // empty: the command line named none that could be taken
  std::wstring root;         // the install root the library cuts from its path; "" when none
  bool loaded = false;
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
