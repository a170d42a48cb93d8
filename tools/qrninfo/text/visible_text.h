// Texts and bytes from the library and the environment, made safe for a console line. Plain
// C++, so that the host's tests and fuzzing reach it too.
#pragma once

#include <stddef.h>

#include <string>

// A character that a terminal or a reader would not show as itself: the C0 and C1 controls
// and DEL, which a terminal obeys (U+009B opens a control sequence as ESC [ does), and the
// invisible format characters (Unicode's Cf: the bidirectional embeddings, overrides,
// isolates and marks, which turn "txt.exe" round, the zero-width ones, the soft hyphen).
bool isHiddenCharacter(unsigned codePoint);

// Each hidden character of a UTF-8 text in its escaped form: \xHH for a control (C0, DEL,
// C1), \uHHHH or \UHHHHHHHH for a format character; bytes that are no UTF-8 as \xHH too.
// Everything else is kept as it is.
std::string visibleText(const std::string &utf8);

// The same for a wide text, which stays wide: its other characters, unpaired surrogates
// included, are left as they are.
std::wstring visibleText(const std::wstring &text);

// A wide text for a line of the text report: UTF-8, unpaired surrogates as \uD800 and
// hidden characters escaped as visibleText does.
std::string shown(const std::wstring &text);

// Bytes as upper-case hexadecimal digits, two a byte, no separators.
std::string hexOf(const unsigned char *bytes, size_t n);
