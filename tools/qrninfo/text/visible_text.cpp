/*
 * Makes text printable by replacing hidden characters with ASCII escapes. The UTF-8 form decodes
 * one sequence at a time, the wide form walks code points through forEachCharacter, and both ask
 * isHiddenCharacter and write through escapeOf, so they agree on what is hidden and how it looks.
 * They differ on broken input: bad bytes are escaped, while lone surrogates stay as they are.
 */
#include "text/visible_text.h"

#include "text/utf8.h"

namespace {

// Unicode's format characters (general category Cf), in ranges.
const struct {
  // The ranges must stay in ascending order without overlap, because isHiddenCharacter stops at
  // the first one that begins past its character.
  unsigned first;
  unsigned last;
} kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

const char kDigits[] = "0123456789ABCDEF";

// The escaped form of a hidden character, in ASCII.
std::string escapeOf(unsigned codePoint) {
  std::string out;
  int digits = 2;
  if (codePoint < 0xA0) {
    out = "\\x";
  } else if (codePoint < 0x10000) {
    out = "\\u";
    digits = 4;
  } else {
    out = "\\U";
    digits = 8;
  }
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += kDigits[(codePoint >> shift) & 0xF];
  return out;
}

// The code point of the UTF-8 sequence at text[at], its length in *pLength; false where the
// bytes there are no well-formed sequence (overlong, a surrogate, cut short, past U+10FFFF).
bool decodeUtf8(const std::string &text, size_t at, unsigned *pCodePoint, size_t *pLength) {
  unsigned char lead = (unsigned char)text[at];
  // Length 0 marks a byte that cannot begin a sequence: a continuation byte, C0 and C1, which
  // could only begin overlong forms, and F5 and above, which would pass U+10FFFF.
  size_t length = lead < 0x80                   ? 1
                  : lead >= 0xC2 && lead < 0xE0 ? 2
                  : lead >= 0xE0 && lead < 0xF0 ? 3
                  : lead >= 0xF0 && lead < 0xF5 ? 4
                                                : 0;
  if (length == 0 || at + length > text.size()) return false;
  // The shifted mask strips the length bits from the lead byte: for three bytes 0x7F >> 3 is 0x0F,
  // so E2 leaves 2.
  unsigned codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = (unsigned char)text[at + i];
    if ((next & 0xC0) != 0x80) return false;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // The least code point that needs each length, indexed by length. E0 80 80 decodes to 0, below
  // 0x800, and is refused as overlong.
  static const unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kLeast[length] || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint < 0xE000)) {
    return false;
  }
  *pCodePoint = codePoint;
  *pLength = length;
  return true;
}

}  // namespace

bool isHiddenCharacter(unsigned codePoint) {
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) return true;
  for (const auto &range : kFormatCharacters) {
    if (codePoint < range.first) return false;
    if (codePoint <= range.last) return true;
  }
  return false;
}

std::string visibleText(const std::string &utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t at = 0;
  while (at < utf8.size()) {
    unsigned codePoint = 0;
    size_t length = 0;
    if (!decodeUtf8(utf8, at, &codePoint, &length)) {
      // A byte, not a character: \xHH whatever its value.
      unsigned char byte = (unsigned char)utf8[at];
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
      // Only one byte is skipped, so a valid character right after a broken sequence is still
      // found.
      ++at;
      continue;
    }
    if (isHiddenCharacter(codePoint)) {
      out += escapeOf(codePoint);
    } else {
      out.append(utf8, at, length);
    }
    at += length;
  }
  return out;
}

std::wstring visibleText(const std::wstring &text) {
  std::wstring out;
  out.reserve(text.size());
  forEachCharacter(
      text,
      [&](unsigned codePoint) {
        if (!isHiddenCharacter(codePoint)) {
          // A pair stays a pair: put back as UTF-16.
          if (codePoint >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper bits give D83D and its lower ten DE00.
            out += (wchar_t)(0xD800 + ((codePoint - 0x10000) >> 10));
            out += (wchar_t)(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
          } else {
            out += (wchar_t)codePoint;
          }
          return;
        }
        for (char c : escapeOf(codePoint)) out += (wchar_t)c;
      },
      [&](unsigned unit) { out += (wchar_t)unit; });
  return out;
}

// The conversion comes first and turns lone surrogates into ASCII escapes, which visibleText then
// leaves alone.
std::string shown(const std::wstring &text) { return visibleText(utf8FromWide(text)); }

std::string hexOf(const unsigned char *bytes, size_t n) {
  std::string hex;
  hex.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}
