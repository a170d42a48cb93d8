// The product's registered copies as the registry holds them: every sub-key of
// HKEY_LOCAL_MACHINE\SOFTWARE\VYN\QRN\INSTALLEDCOPIES with its "QRN Path Name". Reads only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "copies/copies.h"

enum CopiesKeyState {
  COPIES_KEY_READ,        // opened; its sub-keys are listed
  COPIES_KEY_MISSING,     // no such key: nothing is registered
  COPIES_KEY_DENIED,      // the key exists but may not be read
  COPIES_KEY_UNREADABLE,  // any other failure to open it
};

struct RegisteredCopy {
  std::wstring name;            // the sub-key's name, whole, as the registry holds it
  std::string ansiName;         // the same as the library reads it, in the ANSI code page
  bool pathRead = false;        // the library's read of the value succeeded
  std::string path;             // the value's text, up to its first NUL, as the library reads it
  std::wstring pathText;        // the same through the wide call: the folder's real name
  DWORD pathBytes = 0;          // the value's size as stored
  DWORD error = ERROR_SUCCESS;  // why the sub-key or its value could not be read
  bool subKeyOpened = false;    // false: error is that of opening the sub-key
  DWORD valueType = REG_NONE;   // as stored (REG_SZ, REG_EXPAND_SZ, ...), when read
  DWORD subKeyCount = 0;        // keys below it: the copy's profiles live there
  // The library's lookup reads it to the end: by the name it reads (the first 128 bytes),
  // within the 260 bytes it reads of the value. A registration it cannot read ends the scan.
  bool lookupReads = false;
  bool nameCutUnopened = false;  // the name the lookup cuts it to opens no key
};

struct InstalledCopies {
  CopiesKeyState state = COPIES_KEY_UNREADABLE;
  DWORD error = ERROR_SUCCESS;             // of opening the key
  DWORD enumerationError = ERROR_SUCCESS;  // the listing stopped early with this
  std::vector<RegisteredCopy> copies;      // in the order the registry enumerates them
};

// "HKEY_LOCAL_MACHINE\SOFTWARE\VYN\QRN\INSTALLEDCOPIES", as a report names it.
extern const char kInstalledCopiesKeyText[];
extern const wchar_t kInstalledCopiesKeyWide[];

// The most data the library's lookup reads of "QRN Path Name"; a longer value is
// unreadable to it.
const DWORD kLookupPathBytes = COPY_PATH_SIZE - 1;

InstalledCopies readInstalledCopies();

// A copy's "QRN Path Name" through the wide call, whatever its length: the folder as it is
// named, which the 8-bit form shows with "?" where the ANSI code page has no character.
// *pType gets the value's type; *pRead, when not null, whether the value was read at all
// (the text is empty when it was not).
std::wstring readWidePathValue(HKEY key, DWORD *pType, bool *pRead = nullptr);
