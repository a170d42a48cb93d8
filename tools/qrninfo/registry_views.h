// Copies registered where the 64-bit library never looks: in the 32-bit view of
// HKEY_LOCAL_MACHINE (SOFTWARE\WOW6432Node\...) and under HKEY_CURRENT_USER. Reads only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct UnreadRegistration {
  std::wstring key;      // the sub-key, in full, as reg.exe names it (HKLM\...)
  std::wstring fullKey;  // the same with the root key's full name (HKEY_LOCAL_MACHINE\...)
  std::wstring name;     // the copy name
  bool pathRead = false;
  std::wstring path;  // its "QRN Path Name"
  DWORD valueType = REG_NONE;
  bool pathExists = false;
};

std::vector<UnreadRegistration> readUnreadRegistrations();
