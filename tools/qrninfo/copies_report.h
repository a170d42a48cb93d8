// qrninfo --copies: the registered copies, and which of them holds the loaded library's
// install root, decided by the library's own core routines.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "installed_copies.h"

struct CopyFacts {
  bool pathExists = false;
  bool holdsRoot = false;      // sqloPathIsWithin(its path, the install root)
  bool foundByLookup = false;  // the copy sqloFindInstalledCopy returns
};

// Texts of the registry and the library stay in the ANSI code page, as the core reads them.
struct CopiesReport {
  bool requested = false;
  InstalledCopies registry;
  std::vector<CopyFacts> facts;  // one per registry.copies entry
  // As the library derives it at load from its module path; empty when the library lies
  // directly under a drive root, or when it cannot read that path (rootReadable false).
  std::string installRoot;
  bool rootReadable = false;
  std::vector<std::string> holding;  // names of the copies that hold the root
  uint32_t lookupResult = 0;
  std::string lookupCopy;  // on success: the name the lookup returns
  std::string lookupPath;  // on success: the install root the lookup leaves, as registered
};

// A text of the registry or the library, in the ANSI code page, as the report shows it.
std::string shownAnsi(const std::string &ansiText);
// Names in the ANSI code page, shown and separated by commas.
std::string nameList(const std::vector<std::string> &names);

// The install root of a module at this path, in UTF-8: its file name and its folder go.
// UTF-8 only: no byte of a character of several bytes is the backslash byte there.
std::string installRootOfModule(const std::string &modulePath);

// Reads the registry and runs the core's lookup from the install root of the loaded
// library. Call once per process: the lookup keeps what it finds.
CopiesReport describeCopies(HMODULE library);

// One sentence on how many copies hold the root, and which (UTF-8, as every report text).
std::string holdingSummary(const CopiesReport &report);
// Why the key could not be listed, or "" when it was.
std::string keySummary(const InstalledCopies &registry);
// "0x870F0150 RC_COPY_NOT_FOUND"
std::string lookupResultText(uint32_t result);

void printCopies(std::string *out, const CopiesReport &report);
