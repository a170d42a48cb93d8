// What the library needs of its own copy's folder before it can set anything up: its file and
// the trace library's beside it, loadable, and a module path it can read. Gathered for the
// copy qrninfo loads and, without loading anything, for every registered copy (--all).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// What a file is as the loader would take it, judged from its headers alone.
enum ImageState {
  IMAGE_LOADABLE,       // a 64-bit DLL
  IMAGE_MISSING,        // no such file
  IMAGE_EMPTY,          // 0 bytes
  IMAGE_NOT_A_MODULE,   // no MZ and PE headers
  IMAGE_OTHER_MACHINE,  // a module for another processor (a 32-bit build)
  IMAGE_NOT_A_DLL,      // a program, not a library
  IMAGE_UNREADABLE,     // it cannot be opened or read
};

ImageState imageStateOf(const std::wstring &path, DWORD *pError);

// Files in `folder` whose names look like `name` but are not it (QRNINSTALL_ZUDUVED364.old.dll,
// qrninstall_zuduved364.dll.bak): a renamed library.
std::vector<std::wstring> nearMissesOf(const std::wstring &folder, const std::wstring &name);

struct ModuleFile {
  std::wstring path;
  ImageState state = IMAGE_MISSING;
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
