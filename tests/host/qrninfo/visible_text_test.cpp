// What the text report shows of a name or a path that holds characters a terminal obeys or
// hides: a table of texts in UTF-8 and in UTF-16, each with the line it must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

// The texts are C strings, so a row ends at its first NUL: U+0000 cannot be tested here and is
// checked in HiddenCharacters instead.
struct Row {
  const char *what;
  const char *utf8;
  const char *shown;
};

// Some literals are split because a \x escape takes every hex digit that follows: unsplit,
// "\x9B2J" would read 9B2 as one value. A backslash in the input is not doubled, as the path row
// shows, so the escaped form cannot be turned back into the original text without doubt.
const Row kRows[] = {
    {"plain text and a path", "C:\\QRN\\COPY1\\BIN", "C:\\QRN\\COPY1\\BIN"},
    {"ESC, as C0 always was", "a\x1B[2Jb", "a\\x1B[2Jb"},
    {"DEL", "a\x7F", "a\\x7F"},
    {"C1 CSI, which a terminal takes for ESC [",
     "x\xC2\x9B"
     "2J",
     "x\\x9B2J"},
    {"C1 NEL, a line break",
     "a\xC2\x85"
     "b",
     "a\\x85b"},
    {"the last C1", "\xC2\x9F", "\\x9F"},
    {"no-break space and e acute are shown", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
    {"right-to-left override",
     "RLO\xE2\x80\xAE"
     "exe.txt",
     "RLO\\u202Eexe.txt"},
    {"embeddings and pop", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
     "\\u202A\\u202B\\u202C\\u202D"},
    {"isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
     "\\u2066\\u2067\\u2068\\u2069"},
    {"marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200E\\u200F\\u061C"},
    {"zero-width space and joiner, word joiner, BOM",
     "a\xE2\x80\x8B\xE2\x80\x8D\xE2\x81\xA0\xEF\xBB\xBF", "a\\u200B\\u200D\\u2060\\uFEFF"},
    {"soft hyphen",
     "ab\xC2\xAD"
     "c",
     "ab\\u00ADc"},
    {"a format character past U+FFFF: a language tag", "\xF3\xA0\x80\x81", "\\U000E0001"},
    {"letters of other scripts are shown", "\xD0\x9F\xE4\xB8\xAD\xF0\x9F\x98\x80",
     "\xD0\x9F\xE4\xB8\xAD\xF0\x9F\x98\x80"},
    {"the dash and quotes next to the marks are shown", "\xE2\x80\x94\xE2\x80\x9C",
     "\xE2\x80\x94\xE2\x80\x9C"},
    {"a lone C1 byte, no UTF-8",
     "a\x9B"
     "b",
     "a\\x9Bb"},
    {"an overlong form", "\xC0\xAF", "\\xC0\\xAF"},
    {"a sequence cut short", "a\xE2\x80", "a\\xE2\\x80"},
    {"a surrogate in UTF-8", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
};

TEST(VisibleText, Utf8) {
  for (const Row &row : kRows) {
    // The std::string matters: it selects the narrow overload and makes the comparison one of
    // contents.
    EXPECT_EQ(visibleText(std::string(row.utf8)), row.shown) << row.what;
  }
}

// UTF-16 as the system gives it, unit by unit (wchar_t is wider on the host).
std::wstring units(std::initializer_list<unsigned> list) {
  std::wstring text;
  // Each unit stays an element of its own even where wchar_t has 32 bits, so visibleText must join
  // pairs itself: DB40 DC01 is 0x10000 + (0x340 << 10) + 1 = U+E0001.
  for (unsigned unit : list) text += (wchar_t)unit;
  return text;
}

// Widens char by char without decoding, so it is right only for bytes below 0x80.
std::wstring ascii(const char *text) { return std::wstring(text, text + strlen(text)); }

TEST(VisibleText, Wide) {
  const struct {
    const char *what;
    std::wstring text;
    std::wstring shown;
  } rows[] = {
      {"C0 and DEL", units({'a', 0x1B, 0x7F}), ascii("a\\x1B\\x7F")},
      {"C1", units({0x9B, '2', 'J', 0x85}), ascii("\\x9B2J\\x85")},
      {"bidi controls", units({'R', 0x202E, 0x2066, 0x2069, 0x200F, 0x061C}),
       ascii("R\\u202E\\u2066\\u2069\\u200F\\u061C")},
      {"a format character as a surrogate pair", units({0xDB40, 0xDC01, 'x'}),
       ascii("\\U000E0001x")},
      {"a pair of a shown character stays a pair", units({0xD83D, 0xDE00}),
       units({0xD83D, 0xDE00})},
      {"an unpaired surrogate stays as it is", units({'a', 0xD800, 'b', 0xDC00}),
       units({'a', 0xD800, 'b', 0xDC00})},
      {"no-break space, Cyrillic", units({0xA0, 0x41F}), units({0xA0, 0x41F})},
  };
  for (const auto &row : rows) EXPECT_EQ(visibleText(row.text), row.shown) << row.what;
}

// What the text report writes of a wide text: the same escapes, an unpaired surrogate as
// the text \uD800.
TEST(VisibleText, Shown) {
  EXPECT_EQ(shown(units({'C', ':', 0x9B, '2', 'J'})), "C:\\x9B2J");
  EXPECT_EQ(shown(units({'a', 0x202E, 'b'})), "a\\u202Eb");
  // Here shown differs from visibleText, which keeps the lone unit: UTF-8 has no valid form for a
  // surrogate.
  EXPECT_EQ(shown(units({'a', 0xD800})), "a\\uD800");
  EXPECT_EQ(shown(units({0xE9, 0x4E2D})), "\xC3\xA9\xE4\xB8\xAD");
}

TEST(VisibleText, HiddenCharacters) {
  // Many values are the edges of hidden ranges, with their neighbours in the second list: 1F and
  // 20, 7E and 7F, 9F and A0, 200F and 2010, 206F and 2070, E007F and E0080.
  const unsigned hidden[] = {0x00,   0x1F,   0x7F,   0x80,    0x9F,   0xAD,   0x600,
                             0x61C,  0x200B, 0x200F, 0x202A,  0x202E, 0x2060, 0x2066,
                             0x206F, 0xFEFF, 0xFFFB, 0xE0001, 0xE007F};
  const unsigned shownToo[] = {0x20,   0x7E,   0xA0,   0xAC,    0xAE,    0x2010,
                               0x2028, 0x2070, 0xFFFD, 0x1F600, 0xE0080, 0x10FFFF};
  for (unsigned c : hidden) EXPECT_TRUE(isHiddenCharacter(c)) << std::hex << c;
  for (unsigned c : shownToo) EXPECT_FALSE(isHiddenCharacter(c)) << std::hex << c;
}

TEST(VisibleText, HexOf) {
  // The leading zero byte shows that the size, not a NUL, ends the input, and that each byte gives
  // two digits.
  const unsigned char bytes[] = {0x00, 0x9B, 0xFF, 0x5C};
  EXPECT_EQ(hexOf(bytes, sizeof bytes), "009BFF5C");
  EXPECT_EQ(hexOf(bytes, 0), "");
}

}  // namespace
