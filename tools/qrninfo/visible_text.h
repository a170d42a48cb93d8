// Texts and bytes from the library and the environment, made safe for a console line.
#pragma once

#include <stdio.h>

#include <string>

// Control characters would garble the report; they are shown as \xHH.
inline std::string visibleText(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += (char)c;
    }
  }
  return out;
}

// The same for a wide text, which stays wide: its other characters, unpaired surrogates
// included, are left as they are.
inline std::wstring visibleText(const std::wstring &text) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring out;
  for (wchar_t c : text) {
    if (c < 0x20 || c == 0x7F) {
      out += L"\\x";
      out += kDigits[(c >> 4) & 0xF];
      out += kDigits[c & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Bytes as upper-case hexadecimal digits, two a byte, no separators.
inline std::string hexOf(const unsigned char *bytes, size_t n) {
  std::string hex;
  char two[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(two, sizeof two, "%02X", bytes[i]);
    hex += two;
  }
  return hex;
}
