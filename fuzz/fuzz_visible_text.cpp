// The text report's escaping over any text: what it writes is valid UTF-8 (where it came in
// so) and holds no character that a terminal obeys or hides (C0, DEL, C1, Unicode's format
// characters); escaping it again changes nothing; every character that needs no escape is
// kept, in order. The wide form agrees with the UTF-8 one.
//
// Input: one byte that picks the form (even: UTF-8 bytes; odd: UTF-16 units, little-endian),
// then the text.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz_check.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

// The code points of well-formed UTF-8; false at the first byte that is none.
bool codePoints(const std::string &text, std::u32string *pOut) {
  pOut->clear();
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = (unsigned char)text[i];
    size_t n = lead < 0x80         ? 1
               : (lead >> 5) == 6  ? 2
               : (lead >> 4) == 14 ? 3
               : (lead >> 3) == 30 ? 4
                                   : 0;
    if (n == 0 || i + n > text.size()) return false;
    char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
      if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | ((unsigned char)text[i + k] & 0x3F);
    }
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    *pOut += c;
    i += n;
  }
  return true;
}

void checkShown(const std::string &in, const std::string &out) {
  std::u32string shown;
  FUZZ_CHECK(codePoints(out, &shown), "the output is no UTF-8 (%zu bytes in)", in.size());
  for (char32_t c : shown) {
    FUZZ_CHECK(!isHiddenCharacter((unsigned)c), "U+%04X left in the output", (unsigned)c);
  }
  FUZZ_CHECK(visibleText(out) == out, "escaping twice changes the text");
  // The characters that need no escape, in order, are all there.
  std::u32string original;
  if (!codePoints(in, &original)) return;
  size_t k = 0;
  for (char32_t c : original) {
    if (isHiddenCharacter((unsigned)c)) continue;
    while (k < shown.size() && shown[k] != c) ++k;
    FUZZ_CHECK(k < shown.size(), "U+%04X lost", (unsigned)c);
    ++k;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    std::string in((const char *)data + 1, size - 1);
    checkShown(in, visibleText(in));
    return 0;
  }
  std::wstring wide;
  for (size_t i = 1; i + 1 < size; i += 2) wide += (wchar_t)(data[i] | (data[i + 1] << 8));
  std::string utf8 = utf8FromWide(wide);
  std::string out = shown(wide);
  checkShown(utf8, out);
  // Escaped wide first, then written: the same line.
  FUZZ_CHECK(utf8FromWide(visibleText(wide)) == out, "the wide escaping differs (%zu units)",
             wide.size());
  return 0;
}
