// qrninfo's command line.
#pragma once

#include <string>

struct QrnInfoOptions {
  bool help = false;
  bool version = false;
  bool raw = false;         // the record's 152 bytes as a hex dump
  bool env = false;         // PATH and CLASSPATH before and after the load
  bool trace = false;       // the trace records of the load
  bool copies = false;      // the registered copies and the one that holds the library
  bool check = false;       // the findings in place of the report
  bool all = false;         // with check: every registered copy's folder too
  bool json = false;        // one JSON document in place of the text report
  bool verbose = false;     // with check: each finding's reasons and caveats in the text too
  bool explain = false;     // the text of one finding code, alone
  std::string explainCode;  // as typed, UTF-8
  std::wstring dllPath;     // empty: the library beside qrninfo.exe
};

// Reads argv[1..argc-1], wide as the system passes them. On a wrong command line returns
// false and says why in *pError (UTF-8).
bool parseOptions(int argc, wchar_t **argv, QrnInfoOptions *pOptions, std::string *pError);

void printUsage(std::string *out);
void printHelp(std::string *out);

extern const char kQrnInfoVersion[];
