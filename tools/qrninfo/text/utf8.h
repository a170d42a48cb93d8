// qrninfo holds the system's texts as the system gives them, in wide characters: a name or a
// variable may hold an unpaired surrogate, which no UTF-8 text can carry. It compares,
// searches and queries them so, and converts to UTF-8 only where it writes text. The
// library's own 8-bit texts (its root, its class-path list, the registry as it reads it) are
// in the ANSI code page.
#pragma once

#include <string>

// UTF-8 for a report: an unpaired surrogate is written as the text \uD800.
std::string utf8FromWide(const wchar_t *text, size_t length);
std::string utf8FromWide(const std::wstring &text);
// Of qrninfo's own texts and of UTF-8 that came in (the console's output). This and the
// three after it convert through the system (code_page.cpp); the rest is plain C++.
std::wstring wideFromUtf8(const std::string &text);

// The library's 8-bit texts, read in the ANSI code page.
std::wstring wideFromAnsi(const std::string &text);
std::string utf8FromAnsi(const std::string &text);

// The 8-bit form in the ANSI code page, as the library converts its own module path: false
// when a character has none there (no best fit: that would name another folder).
bool exactAnsiOf(const std::wstring &text, std::string *pAnsi);

// Walks a wide text by characters: calls `character` with each code point, and `lone` with
// each unpaired surrogate.
template <typename Character, typename Lone>
void forEachCharacter(const std::wstring &text, Character character, Lone lone) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned unit = (unsigned)(unsigned short)text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size()) {
      unsigned next = (unsigned)(unsigned short)text[i + 1];
      if (next >= 0xDC00 && next < 0xE000) {
        character(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit < 0xE000) {
      lone(unit);
    } else {
      character(unit);
    }
  }
}

// The UTF-8 bytes of one code point, at the end of *pOut.
void appendUtf8(std::string *pOut, unsigned codePoint);
