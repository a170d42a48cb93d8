// qrninfo's containment of registered folders, from forms read once: it must give the
// library's own answer (sqloPathIsWithin over paths without short forms, compared as given),
// and its keys must find exactly the directories that hold a path.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "copies/copies.h"
#include "platform/fake/fake.h"
#include "platform/platform.h"
#include "report/folder_keys.h"

namespace {

struct Forms {
  std::vector<std::string> paths;
  UINT codePage;
};

// gtest would print a row's raw bytes, padding included, which memcheck takes as a read of
// uninitialised memory.
void PrintTo(const Forms &forms, std::ostream *os) {
  *os << "code page " << forms.codePage << ", " << forms.paths.size() << " paths";
}

// Every ordered pair of each row is a case: letter case, ending separators, drive roots,
// shares, the empty path, and trail bytes that are a letter's or a backslash's byte.
const Forms kRows[] = {
    {{"D:\\Apps\\Prod\\", "d:\\apps\\prod", "d:\\apps\\prod\\bin", "D:\\apps\\prod2", "D:\\apps",
      "D:\\apps\\prod\\x\\y", "D:\\", "d:", "D:", "E:\\apps", "D:\\apps\\\\", "D:\\apps\\x",
      "D:\\APPS\\\\x"},
     1252},
    {{"", "\\", "\\\\server\\share", "\\\\SERVER\\share\\qrn", "\\\\server\\shared", "D:\\apps"},
     1252},
    // D:\ then a lone lead byte holds no D:\表: the 5C after the lead byte is its trail byte.
    {{"D:\\\x95\x5C", "D:\\\x95\x5C\\x", "D:\\\x95", "D:\\\x95\\", "D:\\"}, 932},
    {{"D:\\\x95\x5C", "D:\\\x95\x5C\\x", "D:\\\x95", "D:\\\x95\\", "D:\\"}, 1252},
    {{"C:\\\x83\x41\\", "C:\\\x83\x61", "C:\\\x83\x41", "c:\\\x83\x41\\bin", "C:\\Q\x83\x41",
      "c:\\q\x83\x41", "C:\\\x83\x61\\BIN"},
     932},
    {{"C:\\\x83\x41\\", "C:\\\x83\x61", "c:\\\x83\x41\\bin"}, 1252},
};

class FolderKeysTest : public ::testing::TestWithParam<Forms> {
 protected:
  void SetUp() override {
    fakeReset();
    fakeSetCodePage(GetParam().codePage);
  }
};

TEST_P(FolderKeysTest, HoldsAsTheLibraryDoes) {
  for (const std::string &directory : GetParam().paths) {
    for (const std::string &path : GetParam().paths) {
      EXPECT_EQ(formHolds(directory, path), sqloPathIsWithin(directory.c_str(), path.c_str()) == 1)
          << '"' << directory << "\" holds \"" << path << '"';
    }
  }
}

TEST_P(FolderKeysTest, KeysFindExactlyTheHolders) {
  for (const std::string &path : GetParam().paths) {
    std::vector<std::string> keys = holderKeysOf(path);
    for (const std::string &directory : GetParam().paths) {
      bool found = std::find(keys.begin(), keys.end(), folderKeyOf(directory)) != keys.end();
      EXPECT_EQ(found, formHolds(directory, path))
          << '"' << directory << "\" among the holders of \"" << path << '"';
    }
  }
}

TEST_P(FolderKeysTest, OneKeyForOneFolder) {
  for (const std::string &a : GetParam().paths) {
    for (const std::string &b : GetParam().paths) {
      EXPECT_EQ(folderKeyOf(a) == folderKeyOf(b), formHolds(a, b) && formHolds(b, a))
          << '"' << a << "\" and \"" << b << '"';
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FolderKeysTest, ::testing::ValuesIn(kRows));

TEST(FolderKeys, WideKeysMeetNoFormsKey) {
  EXPECT_NE(wideFolderKey("c:\\x"), folderKeyOf("C:\\x"));
  EXPECT_EQ(wideFolderKey("c:\\x"), wideFolderKey("c:\\x"));
}

}  // namespace
