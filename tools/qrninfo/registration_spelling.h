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

// `type` is the value's registry type. A value whose every reading names no existing folder
// is no misspelling (the folder is gone).
Spelling spellingOf(const std::wstring &value, DWORD type);
