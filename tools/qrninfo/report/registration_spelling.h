// A registered "QRN Path Name" that names an existing folder in a spelling the library's
// lookup does not take as that folder's: in quotes, with "/", with %VAR% (the library reads
// the value as stored and expands nothing), with a trailing space or dot, by its 8.3 name.
#pragma once

#include <windows.h>

#include <string>

#include "report/registration_spelling_rules.h"

// spellingFrom over this machine's folders and variables; `type` is the value's registry type.
Spelling spellingOf(const std::wstring &value, DWORD type);
