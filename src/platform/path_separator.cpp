// sqloFindLastSeparator: the last folder separator of an 8-bit text, stepping over the
// double-byte characters of the ANSI code page.
#include "platform/path_separator.h"

#include "platform/platform.h"

extern "C" {

bool sqloIsLeadByte(unsigned char c) { return c >= 0x80 && IsDBCSLeadByteEx(CP_ACP, c); }

size_t sqloFindLastSeparator(const char *pszText, bool *pEndsWithOne) {
  size_t last = NO_SEPARATOR;
  size_t i = 0;
  // Only from the start is it known where a character begins: a byte taken alone may be
  // a trail byte or a lead byte.
  while (pszText[i] != '\0') {
    if (pszText[i] == '\\') {
      last = i;
      ++i;
    } else if (sqloIsLeadByte((unsigned char)pszText[i]) && pszText[i + 1] != '\0') {
      i += 2;
    } else {
      // A lead byte at the very end has no trail byte: it stands alone.
      ++i;
    }
  }
  if (pEndsWithOne != nullptr) *pEndsWithOne = last != NO_SEPARATOR && last + 1 == i;
  return last;
}

}  // extern "C"
