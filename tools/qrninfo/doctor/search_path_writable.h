// qrninfo --check, SEARCH_PATH_WRITABLE: who besides the system and its administrators may put
// a file into the folders searched (search_folders.h gathers them), and how to create a
// missing one so that no plain user comes to own it.
#pragma once

#include <string>
#include <vector>

#include "doctor/findings.h"
#include "doctor/search_folders.h"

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
