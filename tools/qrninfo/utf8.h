// qrninfo keeps every text in UTF-8. What it reads through the wide calls converts without
// loss; the library's own 8-bit texts (trace data, the level record) are in the ANSI code
// page and are converted where they come in.
#pragma once

#include <string>

std::string utf8FromWide(const wchar_t *text, size_t length);
std::string utf8FromWide(const std::wstring &text);
std::wstring wideFromUtf8(const std::string &text);
std::string utf8FromAnsi(const std::string &text);

// The 8-bit form in the ANSI code page, as the library converts its own module path: false
// when a character has none there (no best fit: that would name another folder).
bool exactAnsiOf(const std::string &utf8, std::string *pAnsi);
