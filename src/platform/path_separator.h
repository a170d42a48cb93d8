// 8-bit paths in the ANSI code page, walked character by character: in a double-byte code
// page a trail byte can be 0x5C, the backslash byte, without being a separator.
#pragma once

#include <stddef.h>

enum : size_t {
  NO_SEPARATOR = (size_t)-1,
};

extern "C" {

// The offset of the last folder separator (a backslash that is a character of its own) in
// a terminated 8-bit text, or NO_SEPARATOR. *pEndsWithOne, when not null, tells whether
// the text ends with a separator. Under a single-byte code page every backslash byte is
// one, exactly as a byte search finds it.
size_t sqloFindLastSeparator(const char *pszText, bool *pEndsWithOne);

// Whether the byte begins a double-byte character of the ANSI code page. No ANSI code
// page has a lead byte below 0x80 (932, 936, 949, 950 and 1361 have theirs in 0x81 to
// 0xFE), so an ASCII byte, nearly every byte of a path, is answered without asking the
// platform.
bool sqloIsLeadByte(unsigned char c);

}  // extern "C"
