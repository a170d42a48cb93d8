// qrninfo --check: who besides the system and its administrators may put a file into the
// folders that the load puts on PATH and CLASSPATH, where the product's programs and Java
// look for what they load.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "doctor/folder_access.h"
#include "report/env_diff.h"

struct Finding;
struct CheckFacts;

// What a folder examined is to the load.
enum SearchFolderKind {
  SEARCH_ROOT,            // the install root, which holds every folder the load adds
  SEARCH_ENTRY,           // a folder entry the load put on PATH or CLASSPATH
  SEARCH_ARCHIVE_FOLDER,  // the folder of an archive the load put on CLASSPATH
};

struct SearchFolder {
  SearchFolderKind kind = SEARCH_ENTRY;
  std::wstring entry;           // the folder: as the load put it on the variable, or the root
  std::wstring archive;         // SEARCH_ARCHIVE_FOLDER: the first entry of an archive in it
  std::string variable;         // PATH or CLASSPATH; empty for the root
  bool inProgramFiles = false;  // the install root lies in the Program Files folder
  bool missing = false;         // no such folder: examined is its nearest existing parent, where
                                // creating it is the risk
  std::wstring examined;        // the folder whose owner and DACL were read; empty when none
                                // exists
  DWORD error = ERROR_SUCCESS;  // of reading them; no grants are known then
  std::vector<FolderGrant> grants;       // as othersWhoMayWrite gives them: the owner among them
  std::vector<std::wstring> principals;  // one per grant: its name and SID, for a person
};

// The install root (a user who may write there may create or replace every folder below it),
// each folder the load put in front of PATH, each folder entry it put in front of CLASSPATH,
// and the folder of each archive it put there, once (letter case ignored); "." and empty
// entries stand for whatever folder a program runs in, and are left to the other findings.
std::vector<SearchFolder> examineSearchFolders(const std::wstring &root, const EnvChange &path,
                                               const EnvChange &classPath);

// How to create a missing folder of the root that the load puts on PATH or CLASSPATH so that
// no plain user comes to own it: the command for cmd.exe run as administrator, and the fix
// around it, its caveats into *pDetails. Where others may write in the root, the root's
// protection (SEARCH_PATH_WRITABLE's command) comes first, and the details say so.
std::wstring createFolderCommand(const CheckFacts &facts, const std::wstring &folder);
std::wstring createFolderFix(const CheckFacts &facts, const std::wstring &folder,
                             std::vector<std::wstring> *pDetails);

// The examined folder of this entry when the entry is missing and others may create it.
const SearchFolder *othersMayCreate(const CheckFacts &facts, const std::wstring &entry);

// SEARCH_PATH_WRITABLE, one finding for each cause: the install root, where others may write
// in it, with every folder below it that the root's protection cures; then each principal
// with the folders outside that cure where it may write (a grant, ownership, or both). A
// missing FUNCTION is left to FUNCTION_MISSING.
void checkSearchFolders(const CheckFacts &facts, std::vector<Finding> *pFindings);
