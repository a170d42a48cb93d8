/*
 * Encodes wide text as UTF-8 in plain C++, without the system's converter, so that an unpaired
 * surrogate survives as readable text instead of being replaced.
 */
#include "text/utf8.h"

#include <stdio.h>

// The branches give one to four bytes, six payload bits in each byte after the first: U+20AC
// becomes E2 82 AC. Surrogates are not rejected here; forEachCharacter keeps them out by passing
// them to its other callback.
void appendUtf8(std::string *pOut, unsigned codePoint) {
  if (codePoint < 0x80) {
    *pOut += (char)codePoint;
  } else if (codePoint < 0x800) {
    *pOut += (char)(0xC0 | (codePoint >> 6));
    *pOut += (char)(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *pOut += (char)(0xE0 | (codePoint >> 12));
    *pOut += (char)(0x80 | ((codePoint >> 6) & 0x3F));
    *pOut += (char)(0x80 | (codePoint & 0x3F));
  } else {
    *pOut += (char)(0xF0 | (codePoint >> 18));
    *pOut += (char)(0x80 | ((codePoint >> 12) & 0x3F));
    *pOut += (char)(0x80 | ((codePoint >> 6) & 0x3F));
    *pOut += (char)(0x80 | (codePoint & 0x3F));
  }
}

std::string utf8FromWide(const wchar_t *text, size_t length) {
  return utf8FromWide(std::wstring(text, length));
}

std::string utf8FromWide(const std::wstring &text) {
  std::string utf8;
  utf8.reserve(text.size());
  forEachCharacter(
      text, [&](unsigned codePoint) { appendUtf8(&utf8, codePoint); },
      [&](unsigned unit) {
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\u%04X", unit);
        utf8 += escaped;
      });
  return utf8;
}
