/*
 * Converts between the system's wide texts, UTF-8 and the ANSI code page. Output goes through
 * forEachCharacter and appendUtf8, which keep unpaired surrogates visible as escapes, while input
 * uses the Windows conversion calls. ANSI text reaches UTF-8 by way of wide text.
 */
#include "utf8.h"

#include <windows.h>

#include <stdio.h>

#include "visible_text.h"

// Expects a code point that is no surrogate; forEachCharacter passes those to its other callback.
// U+20AC takes the three-byte branch and gives E2 82 AC.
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
  // A lower bound: each wide unit yields at least one byte.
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

std::wstring wideFromUtf8(const std::string &text) {
  // The Windows call treats a zero length as an error, so empty text is answered first. A failed
  // conversion also returns empty.
  if (text.empty()) return std::wstring();
  int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
  if (chars <= 0) return std::wstring();
  std::wstring wide((size_t)chars, L'\0');
  // The explicit length keeps embedded zeros and adds no terminator, so the measured size fits
  // exactly.
  MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], chars);
  return wide;
}

std::wstring wideFromAnsi(const std::string &text) {
  if (text.empty()) return std::wstring();
  int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0);
  if (chars <= 0) return std::wstring();
  std::wstring wide((size_t)chars, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), &wide[0], chars);
  return wide;
}

std::string utf8FromAnsi(const std::string &text) { return utf8FromWide(wideFromAnsi(text)); }

// Use *pAnsi only when this returns true: the final round trip can fail after it has been filled.
bool exactAnsiOf(const std::wstring &text, std::string *pAnsi) {
  pAnsi->clear();
  if (text.empty()) return true;
  BOOL usedDefault = FALSE;
  int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), (int)text.size(),
                                  nullptr, 0, nullptr, &usedDefault);
  if (bytes <= 0 || usedDefault) return false;
  pAnsi->assign((size_t)bytes, '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), (int)text.size(), &(*pAnsi)[0],
                      bytes, nullptr, &usedDefault);
  // Some code pages map a character to another without calling it a default.
  return !usedDefault && wideFromAnsi(*pAnsi) == text;
}

// Escaping comes after conversion; UTF-8 bytes of non-ASCII characters are 0x80 or higher, so
// visibleText leaves them whole.
std::string shown(const std::wstring &text) { return visibleText(utf8FromWide(text)); }
