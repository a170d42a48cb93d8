// A case-insensitive compare of 8-bit texts in the ANSI code page, character by character:
// in a double-byte code page a trail byte can be a letter's byte (83 41 is "ア", 83 61
// "ヂ"), and folding it would make two characters one.
#pragma once

#include <stddef.h>

extern "C" {

// Whether the text begins with the first `length` bytes of the prefix. The prefix is
// walked from its start: a double-byte character must match both bytes exactly, a
// single-byte one with the ASCII letters folded. Under a single-byte code page that is
// _strnicmp's answer. A text shorter than that differs at its terminator.
bool sqloBeginsWithNoCase(const char *pszText, const char *pszPrefix, size_t length);

}  // extern "C"
