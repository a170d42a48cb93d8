// Copies registered where the 64-bit library never looks: in the 32-bit view of
// HKEY_LOCAL_MACHINE (SOFTWARE\WOW6432Node\...) and under HKEY_CURRENT_USER. Reads only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "report/registration_spelling.h"

struct UnreadRegistration {
  std::wstring key;      // the sub-key, in full, as reg.exe names it (HKLM\...)
  std::wstring fullKey;  // the same with the root key's full name (HKEY_LOCAL_MACHINE\...)
  std::wstring name;     // the copy name
  bool pathRead = false;
  std::wstring path;  // its "QRN Path Name", read as the 64-bit view's (PathValue::text)
  DWORD valueType = REG_NONE;
  bool pathExists = false;
  // Read with the rest, once: its spelling, the folder it names (corrected, without an ending
  // backslash), and that folder's form for the library's containment test.
  Spelling spelling;
  std::wstring folder;
  bool folderExists = false;
  bool formKnown = false;
  std::string form;
};

std::vector<UnreadRegistration> readUnreadRegistrations();
