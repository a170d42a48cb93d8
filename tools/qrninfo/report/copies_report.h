// qrninfo --copies: the registered copies, and which of them holds the loaded library's
// install root, decided by the library's own core routines.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "report/folder_state.h"
#include "report/installed_copies.h"

struct CopyFacts {
  bool pathExists = false;
  // The same with the reads that got no answer told apart from those that found nothing.
  FolderState pathState = FOLDER_UNANSWERED;
  bool holdsRoot = false;      // sqloPathIsWithin(its path, the install root)
  bool foundByLookup = false;  // the copy sqloFindInstalledCopy returns
};

// The install root and what the lookup returns are the library's: in the ANSI code page, as
// the core reads them. The registry's own rows are in registry, wide.
struct CopiesReport {
  bool requested = false;
  InstalledCopies registry;
  std::vector<CopyFacts> facts;  // one per registry.copies entry
  // As the library derives it at load from its module path; empty when the library lies
  // directly under a drive root, or when it cannot read that path (rootReadable false).
  std::string installRoot;
  bool rootReadable = false;
  std::vector<size_t> holding;  // the registry.copies that hold the root
  uint32_t lookupResult = 0;
  std::string lookupCopy;  // on success: the name the lookup returns
  std::string lookupPath;  // on success: the install root the lookup leaves, as registered
  // The registrations by the key of their form (folder_keys.h), each list in registry order,
  // and the first that the lookup cannot read: which registrations hold a folder is found by
  // its holders' keys, never by comparing every pair.
  std::unordered_map<std::string, std::vector<size_t>> byFormKey;
  size_t firstUnread = SIZE_MAX;
};

// A text of the library, in the ANSI code page, as the report shows it.
std::string shownAnsi(const std::string &ansiText);
// The names of the copies that hold the root, shown and separated by commas.
std::string holdingList(const CopiesReport &report);

// The install root of a module at this path: its file name and its folder go. Cut in wide
// characters: in the 8-bit form of a double-byte code page a trail byte can be the
// backslash byte.
std::wstring installRootOfModule(const std::wstring &modulePath);

// Reads the registry and runs the core's lookup from the install root of the loaded
// library.
CopiesReport describeCopies(HMODULE library);
// The same for a library at this path, loaded or not: the root it would derive there. Each
// call looks up afresh.
CopiesReport describeCopiesAt(const std::wstring &modulePath);

// --all: the same for another copy's library at this path, from the registrations of
// `machine` as read there: the registrations that hold its root, and the copy that the
// library's lookup from that root takes (the first of them, unless a registration that the
// lookup cannot read comes before it). Reads nothing of the registry; `registry` keeps only
// the key's state.
// `rootKey`, where the root's key (folder_keys.h) is known already, spares reading its form.
CopiesReport describeCopiesFrom(const CopiesReport &machine, const std::wstring &modulePath,
                                const std::string *rootKey = nullptr);

// The registrations of `report` whose form holds the form `rootForm`, in registry order.
std::vector<size_t> holdersOf(const CopiesReport &report, const std::string &rootForm);

// One sentence on how many copies hold the root, and which (UTF-8, for the report).
std::string holdingSummary(const CopiesReport &report);
// Why the key could not be listed, or "" when it was.
std::string keySummary(const InstalledCopies &registry);
// "0x870F0150 RC_COPY_NOT_FOUND"
std::string lookupResultText(uint32_t result);

void printCopies(std::string *out, const CopiesReport &report);
