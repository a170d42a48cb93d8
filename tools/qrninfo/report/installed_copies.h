// The product's registered copies as the registry holds them: every sub-key of
// HKEY_LOCAL_MACHINE\SOFTWARE\VYN\QRN\INSTALLEDCOPIES with its "QRN Path Name". Reads only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "copies/copies.h"
#include "report/registration_spelling.h"

enum CopiesKeyState {
  COPIES_KEY_READ,        // opened; its sub-keys are listed
  COPIES_KEY_MISSING,     // no such key: nothing is registered
  COPIES_KEY_DENIED,      // the key exists but may not be read
  COPIES_KEY_UNREADABLE,  // any other failure to open it
};

// One registration, everything of it read together from its own sub-key: nothing of one
// registration is ever matched with another's by its place in a second listing.
struct RegisteredCopy {
  std::wstring name;      // the sub-key's name, whole, as the registry holds it
  std::string ansiName;   // the same as the library's 8-bit listing gives it
  bool pathRead = false;  // the library's read of the value succeeded
  // The value's bytes up to their first NUL, as the library's lookup reads them whatever the
  // value's type: for a string, its text in the ANSI code page.
  std::string path;
  // The folder's real name: a string value through the wide call; the bytes of any other type
  // read in the ANSI code page, as the lookup takes them.
  std::wstring pathText;
  DWORD pathBytes = 0;          // the value's size as stored
  DWORD error = ERROR_SUCCESS;  // why the sub-key or its value could not be read
  bool subKeyOpened = false;    // false: error is that of opening the sub-key
  DWORD valueType = REG_NONE;   // as stored (REG_SZ, REG_EXPAND_SZ, ...), when read
  DWORD subKeyCount = 0;        // keys below it: the copy's profiles live there
  // The library's lookup reads it to the end: by the name it reads (the first 128 bytes),
  // within the 260 bytes it reads of the value. A registration it cannot read ends the scan.
  bool lookupReads = false;
  bool nameCutUnopened = false;  // the name the lookup cuts it to opens no key
  std::string lookupName;        // the name the lookup opens it by and hands out: ansiName cut
  // The 8-bit listing gives the name exactly; where it does not (a character outside the ANSI
  // code page, a lone surrogate), the lookup opens a key of another name, or none.
  bool nameInCodePage = true;
  // Where the lookup opens no key by that name, the value as its own key holds it, read by the
  // wide name: what the copy registered, though the lookup never reads it (lookupReads false).
  bool readByWideName = false;
  // The form the library's containment test compares `path` in (its short form where the
  // file system gives one), when the lookup can read it; see folder_keys.h.
  bool formKnown = false;
  std::string form;

  // What --check adds, read once with the rest (gatherRegistrationFacts):
  bool pathExists = false;  // pathText names a folder
  Spelling spelling;        // how pathText misspells an existing folder, if it does
  // The registered folder (pathText, or its corrected spelling, without an ending backslash)
  // and what it holds.
  std::wstring folder;
  bool folderExists = false;
  bool folderHoldsLibrary = false;  // BIN\QRNINSTALL_ZUDUVED364.dll is a file there
  // The value names no folder, by any reading of it, and the system said so from a drive or
  // share that answers: only then is the copy gone. A folder whose read got no answer (a
  // share or drive not reachable now, a folder that may not be looked into) may hold it.
  bool folderAbsent = false;
};

struct InstalledCopies {
  CopiesKeyState state = COPIES_KEY_UNREADABLE;
  DWORD error = ERROR_SUCCESS;             // of opening the key
  DWORD enumerationError = ERROR_SUCCESS;  // the listing stopped early with this
  std::vector<RegisteredCopy> copies;      // in the order the registry enumerates them
  // The key gained or lost sub-keys during every one of the reads made (kReadings): the
  // copies are those of the last read, each whole, but not one moment's list.
  bool changing = false;
  unsigned readings = 0;  // reads made
};

// "HKEY_LOCAL_MACHINE\SOFTWARE\VYN\QRN\INSTALLEDCOPIES", as a report names it.
extern const char kInstalledCopiesKeyText[];
extern const wchar_t kInstalledCopiesKeyWide[];

// The most data the library's lookup reads of "QRN Path Name"; a longer value is
// unreadable to it.
const DWORD kLookupPathBytes = COPY_PATH_SIZE - 1;

// Reads of the key, at most, while it gains or loses sub-keys under the read.
const unsigned kReadings = 4;

// The registrations, read again while the key changes under the read. `during`, when given,
// runs within each read's window (the library's own lookup), so that what it finds is of the
// same registrations.
InstalledCopies readInstalledCopies(const std::function<void()> &during = nullptr);

// The form in which the library's containment test compares an 8-bit path: its short form
// where the file system gives one, else the path as given (as sqloPathIsWithin takes it).
std::string libraryFormOf(const std::string &ansiPath);

// The registry type's name: "REG_SZ", "REG_BINARY", "type 42".
std::wstring valueTypeName(DWORD type);
// Whether the value's type is one of text, which the wide call reads as the folder's name.
bool isTextType(DWORD type);

// A copy's "QRN Path Name" through the wide call, whatever its length: the folder as it is
// named, which the 8-bit form shows with "?" where the ANSI code page has no character.
// *pType gets the value's type; *pRead, when not null, whether the value was read at all
// (the text is empty when it was not).
std::wstring readWidePathValue(HKEY key, DWORD *pType, bool *pRead = nullptr);

// "QRN Path Name" as the library's lookup reads it (any type, its bytes up to their first
// NUL) and as a person reads it (see RegisteredCopy::pathText), whatever its length.
struct PathValue {
  bool read = false;
  DWORD error = ERROR_SUCCESS;
  DWORD type = REG_NONE;
  DWORD bytes = 0;
  std::string ansi;
  std::wstring text;
};
PathValue readPathValue(HKEY key);
