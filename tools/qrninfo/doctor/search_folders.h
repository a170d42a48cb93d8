// qrninfo --check: who besides the system and its administrators may put a file into the
// folders that the load puts on PATH and CLASSPATH, where the product's programs and Java
// look for what they load.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "doctor/folder_access.h"
#include "report/env_diff.h"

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
