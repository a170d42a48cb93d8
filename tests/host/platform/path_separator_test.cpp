// sqloFindLastSeparator: the last backslash that is a character of its own, and whether
// the text ends with one, under a single-byte and a double-byte code page.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/fake/fake.h"
#include "platform/path_separator.h"

namespace {

struct SeparatorCase {
  UINT codePage;
  const char *text;
  size_t last;  // NO_SEPARATOR: none
  bool endsWithOne;
};

void PrintTo(const SeparatorCase &c, std::ostream *os) {
  *os << "code page " << c.codePage << ": \"" << c.text << '"';
}

class PathSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {
 protected:
  void SetUp() override { fakeReset(); }
};

TEST_P(PathSeparatorTest, FindsTheLastSeparatorCharacter) {
  const SeparatorCase &c = GetParam();
  fakeSetCodePage(c.codePage);
  bool endsWithOne = !c.endsWithOne;

  EXPECT_EQ(sqloFindLastSeparator(c.text, &endsWithOne), c.last);
  EXPECT_EQ(endsWithOne, c.endsWithOne);
  EXPECT_EQ(sqloFindLastSeparator(c.text, nullptr), c.last);
}

// In code page 932, 95 5C is 表, 83 5C is ソ, 81 5F the full-width backslash; 0xB6 is a
// half-width katakana, a single byte. In 1252 each of these bytes is a character.
const SeparatorCase kCases[] = {
    {1252, "", NO_SEPARATOR, false},
    {1252, "lib.dll", NO_SEPARATOR, false},
    {1252, "D:\\apps\\prod\\BIN\\lib.dll", 16, false},
    {1252, "D:\\apps\\", 7, true},
    {1252, "\\", 0, true},
    {1252, "D:/apps/prod", NO_SEPARATOR, false},
    {1252, "D:\\\x95\x5C", 4, true},
    {1252,
     "D:\\prod\\\x95\x5C"
     "BIN",
     9, false},
    {932, "D:\\\x95\x5C", 2, false},
    {932, "D:\\\x95\x5C\\", 5, true},
    {932, "D:\\prod\\\x95\x5C\\lib.dll", 10, false},
    {932, "D:\\prod\\\x95\x5C", 7, false},
    {932, "\x83\x5C\x95\x5C", NO_SEPARATOR, false},
    {932, "D:\\\x81\x5F", 2, false},
    // A single-byte character before the backslash byte leaves it a separator.
    {932, "D:\\\xB6\\", 4, true},
    // Plain ASCII is the same in both pages.
    {932, "D:\\apps\\prod\\BIN\\lib.dll", 16, false},
    // UTF-8 is no double-byte page: its bytes beyond ASCII are never 0x5C.
    {CP_UTF8, "D:\\Привет\\表", 15, false},
    // A lead byte at the very end has no trail byte and stands alone.
    {932, "D:\\x\\\x95", 4, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, PathSeparatorTest, ::testing::ValuesIn(kCases));

}  // namespace
