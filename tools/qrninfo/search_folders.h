// qrninfo --check: who besides the system and its administrators may put a file into the
// folders that the load puts on PATH and CLASSPATH, where the product's programs and Java
// look for what they load.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "env_diff.h"
#include "folder_access.h"

struct Finding;
struct CheckFacts;

struct SearchFolder {
  std::wstring entry;           // as the load put it on the variable
  std::string variable;         // PATH or CLASSPATH
  bool missing = false;         // no such folder: examined is its nearest existing parent, where
                                // creating it is the risk
  std::wstring examined;        // the folder whose DACL was read; empty when none exists
  DWORD error = ERROR_SUCCESS;  // of reading that DACL; no grants are known then
  std::vector<FolderGrant> grants;
  std::vector<std::wstring> principals;  // one per grant: its name and SID, for a person
};

// Each folder the load put in front of PATH, and each folder entry it put in front of
// CLASSPATH, once (letter case ignored); "." and empty entries stand for whatever folder a
// program runs in, and are left to the other findings.
std::vector<SearchFolder> examineSearchFolders(const EnvChange &path, const EnvChange &classPath);

// The examined folder of this entry when the entry is missing and others may create it.
const SearchFolder *othersMayCreate(const CheckFacts &facts, const std::wstring &entry);

// SEARCH_PATH_WRITABLE, one finding for each folder and principal.
void checkSearchFolders(const CheckFacts &facts, std::vector<Finding> *pFindings);
