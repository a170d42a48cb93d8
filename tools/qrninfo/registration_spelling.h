// A registered "QRN Path Name" that names an existing folder in a spelling the library's
// lookup does not take as that folder's: in quotes, with "/", with %VAR% (the library reads
// the value as stored and expands nothing), with a trailing space or dot, by its 8.3 name.
#pragma once

#include <windows.h>

#include <string>

struct Spelling {
  bool misspelt = false;
  std::wstring corrected;  // the folder as it is named, when misspelt
  std::wstring how;        // "in quotes, with /", for the finding
  bool shortName = false;  // one of its components is an 8.3 name
};

// GetFileAttributesW of a path of any length: from MAX_PATH characters on by its \\?\ form,
// the only form the call takes at that length (a path that has no such form, relative or
// with "/", names nothing then). INVALID_FILE_ATTRIBUTES when it cannot be queried.
DWORD attributesAtAnyLength(const std::wstring &path);
bool folderAtAnyLength(const std::wstring &path);
bool fileAtAnyLength(const std::wstring &path);

// `type` is the value's registry type. A value whose every reading names no existing folder
// is no misspelling (the folder is gone).
Spelling spellingOf(const std::wstring &value, DWORD type);
