// What the library needs of its own copy's folder before it can set anything up: its file and
// the trace library's beside it, loadable, and a module path it can read. Gathered for the
// copy qrninfo loads and, without loading anything, for every registered copy (--all).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "doctor/library_headers.h"

// The file's headers as the loader checks them (library_headers.h); *pFacts, when given, gets
// the machine and the defect too.
ImageState imageStateOf(const std::wstring &path, DWORD *pError, ImageFacts *pFacts = nullptr);

// Files in `folder` whose names look like `name` but are not it (QRNINSTALL_ZUDUVED364.old.dll,
// qrninstall_zuduved364.dll.bak): a renamed library.
std::vector<std::wstring> nearMissesOf(const std::wstring &folder, const std::wstring &name);

struct ModuleFile {
  std::wstring path;
  ImageState state = IMAGE_MISSING;
  uint16_t machine = 0;         // IMAGE_OTHER_MACHINE: the processor it is for
  std::string defect;           // IMAGE_MALFORMED: what the loader refuses
  DWORD error = ERROR_SUCCESS;  // of reading it; or of loading it where a load was tried
  bool loadTried = false;
  std::vector<std::wstring> nearMisses;
  std::vector<ImageState> nearMissStates;  // one per nearMisses, read with them
};

struct OwnSetUp {
  bool gathered = false;
  bool loaded = false;      // the library is loaded in this process
  std::wstring modulePath;  // its module path; as it would be when it is not loaded
  ModuleFile library;
  ModuleFile traceLibrary;  // QRNOSSE_ZUDUVED364.dll beside it
  // The library reads its own path in the ANSI code page into 261 bytes: false when a
  // character has no form there or the 8-bit path does not fit.
  bool pathReadable = false;
  bool pathInCodePage = false;
  // The root that the path gives names its folder for every reader (no name ending in a dot
  // or a space; a drive or a share): the library refuses its path otherwise.
  bool rootSound = true;
  size_t ansiPathBytes = 0;  // when pathInCodePage
};

// From the library's path, and what the load gave (null: not loaded, or not tried).
OwnSetUp gatherOwnSetUp(const std::wstring &modulePath, HMODULE library, bool loadTried,
                        DWORD loadError, DWORD traceLoadError);

// "C:" for a copy directly under a drive root (a library in C:\BIN).
bool isDriveRoot(const std::wstring &root);
