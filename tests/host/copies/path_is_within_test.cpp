// The containment test: the directory is the prefix, whole components, letter case and
// one trailing backslash of the directory ignored, short forms where they exist.
#include <ostream>
#include <string>

#include "copies_fixture.h"

namespace {

struct WithinCase {
  const char *directory;
  const char *path;
  int32_t expected;
  UINT codePage = 1252;
};

void PrintTo(const WithinCase &c, std::ostream *os) {
  *os << '"' << c.directory << "\" within: \"" << c.path << "\" in code page " << c.codePage;
}

class PathIsWithinTest : public CopiesTest, public ::testing::WithParamInterface<WithinCase> {};

// Neither path exists here, so both are compared as given.
const WithinCase kTextCases[] = {
    {"D:\\Apps\\Prod\\", "d:\\apps\\prod", 1},
    {"D:\\Apps\\Prod\\", "d:\\apps\\prod\\bin", 1},
    {"D:\\apps\\prod", "D:\\apps\\prod", 1},
    {"D:\\apps\\prod", "D:\\apps\\prod2", 0},
    {"D:\\apps\\prod2", "D:\\apps\\prod", 0},
    {"D:\\apps", "D:\\apps\\prod\\x\\y", 1},
    {"D:\\apps\\prod", "D:\\apps", 0},  // never the reverse
    {"D:\\", "D:\\apps\\prod", 1},
    {"D:\\", "d:", 1},
    {"D:\\", "E:\\apps", 0},
    {"D:\\apps\\\\", "D:\\apps\\x", 0},  // only one trailing backslash goes
    {"", "\\\\server\\share", 1},
    {"", "D:\\apps", 0},
    {"\\", "\\\\server\\share", 1},
    {"\\", "D:\\apps", 0},
    // D:\表 (95 5C in code page 932) keeps its trail byte: it holds only itself and what
    // lies below it. In 1252 the 5C is a closing backslash and goes.
    {"D:\\\x95\x5C", "D:\\\x95\x5C", 1, 932},
    {"D:\\\x95\x5C", "D:\\\x95\x5C\\x", 1, 932},
    {"D:\\\x95\x5C", "D:\\\x95", 0, 932},
    {"D:\\\x95\x5C", "D:\\\x95", 1, 1252},
    // C:\ア (83 41) and C:\ヂ (83 61) in code page 932: a trail byte is no letter to fold.
    // Single-byte letters still fold beside them; in 1252 the bytes are "ƒA" and "ƒa".
    {"C:\\\x83\x41\\", "C:\\\x83\x61", 0, 932},
    {"C:\\\x83\x61", "C:\\\x83\x41\\BIN", 0, 932},
    {"C:\\\x83\x41", "c:\\\x83\x41\\bin", 1, 932},
    {"C:\\Q\x83\x41", "c:\\q\x83\x41", 1, 932},
    {"C:\\\x83\x41\\", "C:\\\x83\x61", 1, 1252},
    // A directory that ends in a lone lead byte, C:\ then 95 (malformed): in a path that
    // begins with it, the 5C after the 95 is their character's trail byte, not a separator.
    {"C:\\\x95", "C:\\\x95\x5C\\BIN", 0, 932},
    {"C:\\\x95", "C:\\\x95\x5C", 0, 932},
    {"C:\\\x95", "c:\\\x95", 1, 932},  // itself, as given
    {"C:\\X\x95", "C:\\X\x95\x5C\\BIN", 0, 932},
    {"C:\\\x95\x5C\x95", "C:\\\x95\x5C\x95\x5C", 0, 932},  // after a whole pair too
    {"C:\\\x95\x5C", "C:\\\x95\x5C\\BIN", 1, 932},         // a whole pair, then a separator
    {"C:\\\x95", "C:\\\x95\\BIN", 1, 1252},                // 95 is no lead byte there
};

TEST_P(PathIsWithinTest, ComparesTheTextsWhenThereAreNoShortForms) {
  const WithinCase &c = GetParam();
  fakeSetCodePage(c.codePage);
  EXPECT_EQ(sqloPathIsWithin(c.directory, c.path), c.expected);
  EXPECT_EQ(exitValues(PROBE_sqloPathIsWithin), std::vector<uint64_t>{(uint64_t)c.expected});
}

INSTANTIATE_TEST_SUITE_P(Examples, PathIsWithinTest, ::testing::ValuesIn(kTextCases));

TEST_F(CopiesTest, DirectoryInLongFormHoldsPathGivenInShortForm) {
  fakeAddShortName("D:\\Long Directory Name", "D:\\LONGDI~1");
  fakeAddShortName("D:\\Long Directory Name\\sub", "D:\\LONGDI~1\\sub");
  EXPECT_EQ(sqloPathIsWithin("D:\\Long Directory Name\\", "D:\\LONGDI~1\\sub"), 1);
  EXPECT_EQ(sqloPathIsWithin("D:\\LONGDI~1", "D:\\Long Directory Name\\sub"), 1);
  EXPECT_EQ(pointTexts(PROBE_sqloPathIsWithin, 101, 0),
            (std::vector<std::string>{"D:\\LONGDI~1\\", "D:\\LONGDI~1"}));
  EXPECT_EQ(pointTexts(PROBE_sqloPathIsWithin, 101, 1),
            (std::vector<std::string>{"D:\\LONGDI~1\\sub", "D:\\LONGDI~1\\sub"}));
}

TEST_F(CopiesTest, WithoutShortFormsLongAndShortSpellingsDiffer) {
  EXPECT_EQ(sqloPathIsWithin("D:\\Long Directory Name", "D:\\LONGDI~1\\sub"), 0);
}

TEST_F(CopiesTest, RecordsShortFormsAsTheyStandAndTheComparedTexts) {
  // Only the directory exists: the path's conversion fails and shows as an empty text.
  fakeAddShortName("D:\\Program Files\\", "D:\\PROGRA~1\\");
  EXPECT_EQ(sqloPathIsWithin("D:\\Program Files\\", "d:\\progra~1\\qrn"), 1);
  EXPECT_EQ(traceSummary(),
            (std::vector<std::string>{"sqloPathIsWithin entry", "sqloPathIsWithin point 101",
                                      "sqloPathIsWithin point 103", "sqloPathIsWithin exit 1"}));
  OssTraceRecord shortForms = tracePoints(PROBE_sqloPathIsWithin, 101).at(0);
  EXPECT_EQ(shortForms.count, 2u);
  EXPECT_EQ(datumBytes(shortForms, 0), "D:\\PROGRA~1\\");
  EXPECT_EQ(shortForms.data[1].size, 0u);
  OssTraceRecord compared = tracePoints(PROBE_sqloPathIsWithin, 103).at(0);
  EXPECT_EQ(compared.count, 2u);
  EXPECT_EQ(compared.data[0].size, 11u);
  EXPECT_EQ(datumBytes(compared, 0), "D:\\PROGRA~1");
  EXPECT_EQ(datumBytes(compared, 1), "d:\\progra~1\\qrn");
}

TEST_F(CopiesTest, FailedShortNameCallComparesTheGivenTexts) {
  fakeAddShortName("D:\\Long Directory Name", "D:\\LONGDI~1");
  fakeFail(FAKE_GET_SHORT_PATH_NAME, 1, 0, 5, true);
  EXPECT_EQ(sqloPathIsWithin("D:\\Long Directory Name", "d:\\long directory name\\x"), 1);
  EXPECT_EQ(sqloPathIsWithin("D:\\Long Directory Name", "D:\\LONGDI~1\\x"), 0);
}

// A short form that does not fit the 260 characters is no short form: the call then only
// says how much room it needs and writes nothing.
TEST_F(CopiesTest, ShortFormTooLongForItsBufferCountsAsNone) {
  std::string longShortDir = "D:\\" + std::string(262, 'S');
  std::string longShortPath = "E:\\" + std::string(262, 'T');
  fakeAddShortName("D:\\data", longShortDir.c_str());
  fakeAddShortName("E:\\other", longShortPath.c_str());
  // Two empty forms would compare equal; the texts themselves do not.
  EXPECT_EQ(sqloPathIsWithin("D:\\data", "E:\\other"), 0);
  EXPECT_EQ(pointTexts(PROBE_sqloPathIsWithin, 103, 0), std::vector<std::string>{"D:\\data"});
  EXPECT_EQ(pointTexts(PROBE_sqloPathIsWithin, 103, 1), std::vector<std::string>{"E:\\other"});
  EXPECT_EQ(pointTexts(PROBE_sqloPathIsWithin, 101, 0), std::vector<std::string>{""});

  fakeAddShortName("D:\\data\\x", (longShortDir + "\\x").c_str());
  EXPECT_EQ(sqloPathIsWithin("D:\\data", "D:\\data\\x"), 1);
}

}  // namespace
