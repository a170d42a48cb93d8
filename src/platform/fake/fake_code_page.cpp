// The ANSI code page: GetACP, IsDBCSLeadByteEx and the conversions between 8-bit and wide
// text. Three pages, from small tables of our own: 1252, where every byte is one character;
// 932, a double-byte page with its real lead-byte ranges, whose trail bytes can be 0x5C
// (the backslash byte); and UTF-8, which Windows can be set to use as its ANSI code page. Of 932's
// double-byte characters only a few are known here; a well-formed pair that is not among them reads
// as U+30FB, as an undefined one does.
#include <string.h>

#include <string>

#include "platform/fake/fake_internal.h"

namespace {

UINT g_codePage = 1252;

// 1252 differs from Latin-1 in 0x80..0x9F only; its five undefined bytes stand for the
// control characters of the same number, so that every byte has a character and back.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct DoubleByte {
  uint8_t lead, trail;
  char16_t wide;
};

// Among them the characters whose trail byte is the backslash byte, and two whose trail
// bytes are letters' bytes.
const DoubleByte k932Pairs[] = {
    {0x81, 0x40, 0x3000},  // ideographic space
    {0x81, 0x5F, 0xFF3C},  // full-width backslash
    {0x83, 0x41, 0x30A2},  // ア, whose trail byte is the letter A's
    {0x83, 0x5C, 0x30BD},  // ソ
    {0x83, 0x61, 0x30C2},  // ヂ, whose trail byte is the letter a's
    {0x8D, 0x5C, 0x69CB},  // 構
    {0x8F, 0x5C, 0x5341},  // 十
    {0x90, 0x5C, 0x7533},  // 申
    {0x92, 0x86, 0x4E2D},  // 中
    {0x93, 0xFA, 0x65E5},  // 日
    {0x94, 0x5C, 0x80FD},  // 能
    {0x95, 0x5C, 0x8868},  // 表
    {0x95, 0xB6, 0x6587},  // 文
    {0x96, 0x7B, 0x672C},  // 本
    {0x97, 0x5C, 0x4E88},  // 予
};
const char16_t k932Undefined = 0x30FB;

// Single bytes of 932 beyond ASCII and the half-width katakana.
struct SingleByte {
  uint8_t byte;
  char16_t wide;
};
const SingleByte k932Singles[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

// Without WC_NO_BEST_FIT_CHARS the conversion to 8-bit takes a look-alike where it knows
// one: that is how another folder comes to stand in a converted path.
struct BestFit {
  UINT codePage;
  char16_t wide;
  char narrow;
};
const BestFit kBestFits[] = {
    {1252, 0x0100, 'A'},   // Ā
    {1252, 0x0101, 'a'},   // ā
    {1252, 0xFF3C, '\\'},  // full-width backslash
    {932, 0x0100, 'A'},   {932, 0x0101, 'a'},
};

bool isLead932(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool isTrail932(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

bool knownPage(UINT codePage) { return codePage == 1252 || codePage == 932 || codePage == CP_UTF8; }

UINT pageOf(UINT codePage) { return codePage == CP_ACP ? g_codePage : codePage; }

// One character of UTF-8 at p (n bytes left) as one or two UTF-16 units; false for bytes
// that form none, which read as U+FFFD, one byte at a time.
bool decodeUtf8(const uint8_t *p, size_t n, char16_t *wide, size_t *units, size_t *used) {
  *units = 1;
  *used = 1;
  wide[0] = 0xFFFD;
  uint8_t c = p[0];
  if (c < 0x80) {
    wide[0] = c;
    return true;
  }
  size_t more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
  if (more == 0 || n <= more) return false;
  uint32_t code = c & (0x3F >> more);
  for (size_t i = 1; i <= more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
    code = (code << 6) | (p[i] & 0x3F);
  }
  const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  *used = more + 1;
  if (code >= 0x10000) {
    code -= 0x10000;
    wide[0] = (char16_t)(0xD800 + (code >> 10));
    wide[1] = (char16_t)(0xDC00 + (code & 0x3FF));
    *units = 2;
  } else {
    wide[0] = (char16_t)code;
  }
  return true;
}

// One character of 8-bit text at p (of n bytes left): its wide form (one unit, or two in
// UTF-8), and how many bytes it took. False for bytes that form no character
// (MB_ERR_INVALID_CHARS refuses them).
bool decodeOne(UINT page, const uint8_t *p, size_t n, char16_t *wide, size_t *units, size_t *used) {
  if (page == CP_UTF8) return decodeUtf8(p, n, wide, units, used);
  *units = 1;
  *used = 1;
  uint8_t c = p[0];
  if (c < 0x80) {
    wide[0] = c;
    return true;
  }
  if (page == 1252) {
    wide[0] = c < 0xA0 ? k1252High[c - 0x80] : c;
    return true;
  }
  if (c >= 0xA1 && c <= 0xDF) {
    wide[0] = (char16_t)(0xFF61 + (c - 0xA1));
    return true;
  }
  for (const SingleByte &s : k932Singles) {
    if (s.byte == c) {
      wide[0] = s.wide;
      return true;
    }
  }
  // A lead byte: with a trail byte behind it, the two are one character.
  wide[0] = k932Undefined;
  if (n < 2 || !isTrail932(p[1])) return false;
  *used = 2;
  for (const DoubleByte &d : k932Pairs) {
    if (d.lead == c && d.trail == p[1]) {
      wide[0] = d.wide;
      return true;
    }
  }
  return true;  // well formed, though not a character the table knows
}

// The exact UTF-8 form of the character at w (one unit, or a surrogate pair); false for a
// lone surrogate, which has none.
bool encodeUtf8(const char16_t *w, size_t n, uint8_t *out, size_t *length, size_t *consumed) {
  *consumed = 1;
  uint32_t code = w[0];
  if (code >= 0xD800 && code <= 0xDBFF && n >= 2 && w[1] >= 0xDC00 && w[1] <= 0xDFFF) {
    code = 0x10000 + ((code - 0xD800) << 10) + (w[1] - 0xDC00);
    *consumed = 2;
  } else if (code >= 0xD800 && code <= 0xDFFF) {
    return false;
  }
  if (code < 0x80) {
    out[0] = (uint8_t)code;
    *length = 1;
  } else if (code < 0x800) {
    out[0] = (uint8_t)(0xC0 | (code >> 6));
    out[1] = (uint8_t)(0x80 | (code & 0x3F));
    *length = 2;
  } else if (code < 0x10000) {
    out[0] = (uint8_t)(0xE0 | (code >> 12));
    out[1] = (uint8_t)(0x80 | ((code >> 6) & 0x3F));
    out[2] = (uint8_t)(0x80 | (code & 0x3F));
    *length = 3;
  } else {
    out[0] = (uint8_t)(0xF0 | (code >> 18));
    out[1] = (uint8_t)(0x80 | ((code >> 12) & 0x3F));
    out[2] = (uint8_t)(0x80 | ((code >> 6) & 0x3F));
    out[3] = (uint8_t)(0x80 | (code & 0x3F));
    *length = 4;
  }
  return true;
}

// The exact 8-bit form of the character at w (n units left): one to four bytes, and how
// many units it took; false when it has none.
bool encodeOne(UINT page, const char16_t *w, size_t n, uint8_t *out, size_t *length,
               size_t *consumed) {
  if (page == CP_UTF8) return encodeUtf8(w, n, out, length, consumed);
  char16_t wide = w[0];
  *consumed = 1;
  *length = 1;
  if (wide < 0x80) {
    out[0] = (uint8_t)wide;
    return true;
  }
  if (page == 1252) {
    if (wide >= 0xA0 && wide <= 0xFF) {
      out[0] = (uint8_t)wide;
      return true;
    }
    for (int i = 0; i < 32; ++i) {
      if (k1252High[i] == wide) {
        out[0] = (uint8_t)(0x80 + i);
        return true;
      }
    }
    return false;
  }
  if (wide >= 0xFF61 && wide <= 0xFF9F) {
    out[0] = (uint8_t)(0xA1 + (wide - 0xFF61));
    return true;
  }
  for (const SingleByte &s : k932Singles) {
    if (s.wide == wide) {
      out[0] = s.byte;
      return true;
    }
  }
  for (const DoubleByte &d : k932Pairs) {
    if (d.wide == wide) {
      out[0] = d.lead;
      out[1] = d.trail;
      *length = 2;
      return true;
    }
  }
  return false;
}

bool bestFitOf(UINT page, char16_t wide, char *narrow) {
  for (const BestFit &b : kBestFits) {
    if (b.codePage == page && b.wide == wide) {
      *narrow = b.narrow;
      return true;
    }
  }
  return false;
}

}  // namespace

void fakeResetCodePage() { g_codePage = 1252; }

void fakeSetCodePage(UINT codePage) { g_codePage = codePage; }

std::u16string fakeWiden(const std::string &ansi) {
  std::u16string wide;
  const uint8_t *p = (const uint8_t *)ansi.data();
  size_t n = ansi.size();
  while (n > 0) {
    char16_t c[2];
    size_t units, used;
    decodeOne(g_codePage, p, n, c, &units, &used);
    wide.append(c, units);
    p += used;
    n -= used;
  }
  return wide;
}

std::string fakeNarrow(const std::u16string &wide) {
  std::string narrow;
  for (size_t i = 0; i < wide.size();) {
    uint8_t bytes[4];
    size_t length, consumed;
    if (encodeOne(g_codePage, wide.data() + i, wide.size() - i, bytes, &length, &consumed)) {
      narrow.append((const char *)bytes, length);
    } else {
      narrow += '?';
    }
    i += consumed;
  }
  return narrow;
}

std::u16string fakeUtf16(const char *utf8) {
  std::u16string wide;
  const uint8_t *p = (const uint8_t *)utf8;
  while (*p != 0) {
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      wide += (char16_t)(0xD800 + (c >> 10));
      wide += (char16_t)(0xDC00 + (c & 0x3FF));
    } else {
      wide += (char16_t)c;
    }
  }
  return wide;
}

extern "C" {

UINT GetACP(void) { return g_codePage; }

BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  UINT page = pageOf(CodePage);
  if (!knownPage(page)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return page == 932 && isLead932(TestChar) ? TRUE : FALSE;  // UTF-8 is no double-byte page
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  UINT page = pageOf(CodePage);
  if (!knownPage(page) || lpMultiByteStr == nullptr || cbMultiByte == 0 || cchWideChar < 0 ||
      (cchWideChar > 0 && lpWideCharStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // -1: the text and its terminator.
  size_t n = cbMultiByte < 0 ? strlen(lpMultiByteStr) + 1 : (size_t)cbMultiByte;
  const uint8_t *p = (const uint8_t *)lpMultiByteStr;
  size_t written = 0;
  while (n > 0) {
    char16_t c[2];
    size_t units, used;
    if (!decodeOne(page, p, n, c, &units, &used) && (dwFlags & MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    if (cchWideChar > 0) {
      if (written + units > (size_t)cchWideChar) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      memcpy(lpWideCharStr + written, c, units * sizeof(char16_t));
    }
    written += units;
    p += used;
    n -= used;
  }
  return (int)written;
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
  UINT page = pageOf(CodePage);
  if (!knownPage(page) || lpWideCharStr == nullptr || cchWideChar == 0 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (cchWideChar < 0) {
    while (lpWideCharStr[n] != 0) ++n;
    ++n;  // the terminator too
  } else {
    n = (size_t)cchWideChar;
  }
  // UTF-8 takes no flag but WC_ERR_INVALID_CHARS, and no question about a default.
  if (page == CP_UTF8 && ((dwFlags & ~(DWORD)WC_ERR_INVALID_CHARS) != 0 ||
                          lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) {
    SetLastError(dwFlags & ~(DWORD)WC_ERR_INVALID_CHARS ? ERROR_INVALID_FLAGS
                                                        : ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char defaultChar = lpDefaultChar ? lpDefaultChar[0] : '?';
  bool usedDefault = false;
  size_t written = 0;
  for (size_t i = 0; i < n;) {
    uint8_t bytes[4];
    size_t length, consumed;
    if (!encodeOne(page, lpWideCharStr + i, n - i, bytes, &length, &consumed)) {
      char fit;
      if (page == CP_UTF8) {
        if (dwFlags & WC_ERR_INVALID_CHARS) {
          SetLastError(ERROR_NO_UNICODE_TRANSLATION);
          return 0;
        }
        bytes[0] = 0xEF;  // U+FFFD
        bytes[1] = 0xBF;
        bytes[2] = 0xBD;
        length = 3;
      } else if ((dwFlags & WC_NO_BEST_FIT_CHARS) == 0 && bestFitOf(page, lpWideCharStr[i], &fit)) {
        bytes[0] = (uint8_t)fit;
        length = 1;
      } else {
        bytes[0] = (uint8_t)defaultChar;
        usedDefault = true;
        length = 1;
      }
    }
    i += consumed;
    if (cbMultiByte > 0) {
      if (written + length > (size_t)cbMultiByte) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      memcpy(lpMultiByteStr + written, bytes, length);
    }
    written += length;
  }
  if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  return (int)written;
}

}  // extern "C"
