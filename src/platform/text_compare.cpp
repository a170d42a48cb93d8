// sqloBeginsWithNoCase: a letter-case-blind prefix test that keeps double-byte characters
// whole.
#include "platform/text_compare.h"

#include "platform/path_separator.h"
#include "platform/platform.h"

namespace {

unsigned char foldAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c;
}

}  // namespace

extern "C" {

bool sqloBeginsWithNoCase(const char *pszText, const char *pszPrefix, size_t length) {
  size_t i = 0;
  while (i < length) {
    const unsigned char p = (unsigned char)pszPrefix[i];
    const unsigned char t = (unsigned char)pszText[i];
    if (sqloIsLeadByte(p) && i + 1 < length && pszPrefix[i + 1] != '\0') {
      // Both bytes as they are; the text's second byte is read only when its first
      // matched, so never past its terminator.
      if (t != p || pszText[i + 1] != pszPrefix[i + 1]) return false;
      i += 2;
    } else {
      if (foldAscii(t) != foldAscii(p)) return false;
      ++i;
    }
  }
  return true;
}

}  // extern "C"
