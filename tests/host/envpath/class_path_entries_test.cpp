// sqloGetClassPathEntries: the list for what is present, the cache, the caller's buffer,
// and roots of every form.
#include "envpath_fixture.h"
#include "result_codes.h"

namespace {

// Runs sqloGetClassPathEntries against a fake file system and checks the text it returns, the
// attribute queries it makes, its trace and the global cache. A test first adds candidates to the
// fake, then calls the function, then compares with strings built from this table. Its order
// matters: queries are expected in this order and entries are listed in it. Candidates must be in
// place before the first call, because a non-empty list stays in g_szClassPathEntries and answers
// later calls. The fixture's reset between cases keeps one case's cache from answering the next.
const char *const kNames[] = {
    "java", "java\\qrnjava.zip",      "java\\qrnjcc.jar", "java\\sqlj.zip",
    "bin",  "tools\\qrnXTrigger.jar", "java\\common.jar",
};
// Parallel to kNames, so a new candidate needs an entry at the same index in both. A path of the
// other kind counts as absent.
const bool kIsDirectory[] = {true, false, false, false, true, false, false};

// Each candidate under the root, as the file system is asked for it.
std::vector<std::string> queriesUnder(const std::string &root) {
  // Plain concatenation without a separator, so the root must bring its own backslash: "D:\inst\"
  // gives "D:\inst\bin". An empty root gives the bare relative name "bin".
  std::vector<std::string> queries;
  for (const char *name : kNames) queries.push_back(root + name);
  return queries;
}

// Candidate i (1-based, as in the table of candidates) present under the root with its kind.
void addCandidate(const std::string &root, int i) {
  // There is no range check: i must be 1 to 7, since 0 or 8 would index outside both tables.
  std::string path = root + kNames[i - 1];
  if (kIsDirectory[i - 1]) {
    fakeAddDirectory(path.c_str());
  } else {
    fakeAddFile(path.c_str());
  }
}

// Holds a 64-byte output for short lists. Tests whose lists can grow longer use a local buffer of
// CLASS_PATH_ENTRIES_SIZE and call the function directly instead of through get().
class ClassPathEntriesTest : public EnvPathTest {
 protected:
  // The output, filled with a mark so that what is written shows.
  char out_[64];
  void SetUp() override {
    // The base must run here because this override replaces it; without it the cache and the fake
    // files of an earlier case would still be there.
    EnvPathTest::SetUp();
    memset(out_, 'Z', sizeof out_);
  }
  // A capacity below 64 is a claim to the function, not the real size of out_, so a write beyond
  // it lands on the 'Z' marks and can be checked.
  uint32_t get(const char *root, uint64_t capacity = sizeof(ClassPathEntriesTest::out_)) {
    return sqloGetClassPathEntries(out_, root, capacity);
  }
};

// ---- the list for what is present ------------------------------------------------------

struct ListCase {
  const char *name;
  std::vector<int> present;  // candidates, 1-based
  // Candidate 1 appears as "." and the others as ";" plus their path, with one ";" closing a list
  // that is not empty. Without candidate 1 the text therefore starts with ";", as in
  // ";D:\inst\java\sqlj.zip;".
  const char *list;
};

// GoogleTest finds this overload by argument type and shows the row's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

// Pairs a row with a spelling of the root, so both spellings must give the same list from the same
// queries.
class ClassPathListTest : public ClassPathEntriesTest,
                          public ::testing::WithParamInterface<std::tuple<ListCase, const char *>> {
};

TEST_P(ClassPathListTest, ListsWhatIsPresentInOrder) {
  const ListCase &c = std::get<0>(GetParam());
  const char *root = std::get<1>(GetParam());
  // Files go under the form with one backslash whichever root is passed, so a root that already
  // ends in a backslash must not get a second one.
  for (int i : c.present) addCandidate("D:\\inst\\", i);
  char big[CLASS_PATH_ENTRIES_SIZE];
  // With the marks in place, the "Nothing" row passes only if the function itself writes the
  // terminator.
  memset(big, 'Z', sizeof big);

  EXPECT_EQ(sqloGetClassPathEntries(big, root, sizeof big), RC_OK);

  EXPECT_STREQ(big, c.list);
  // Absent candidates are asked for too, so the seven queries are the same for every row.
  EXPECT_EQ(fakeAttributeQueries(), queriesUnder("D:\\inst\\"));
  EXPECT_EQ(fakeCrtHeap().allocs, 7u);  // one short-lived copy per query
  EXPECT_EQ(traceSummary(), (std::vector<std::string>{"sqloGetClassPathEntries entry",
                                                      "sqloGetClassPathEntries exit 0"}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClassPathListTest,
    ::testing::Combine(
        ::testing::Values(
            ListCase{"JavaJccBinCommon",
                     {1, 3, 5, 7},
                     ".;D:\\inst\\java\\qrnjcc.jar;D:\\inst\\bin;D:\\inst\\java\\common.jar;"},
            ListCase{"SqljOnly", {4}, ";D:\\inst\\java\\sqlj.zip;"},
            ListCase{"JavaOnly", {1}, ".;"},
            ListCase{"JavaAndTrigger", {1, 6}, ".;D:\\inst\\tools\\qrnXTrigger.jar;"},
            ListCase{"Nothing", {}, ""},
            ListCase{"All",
                     {1, 2, 3, 4, 5, 6, 7},
                     ".;D:\\inst\\java\\qrnjava.zip;D:\\inst\\java\\qrnjcc.jar;"
                     "D:\\inst\\java\\sqlj.zip;D:\\inst\\bin;D:\\inst\\tools\\qrnXTrigger.jar;"
                     "D:\\inst\\java\\common.jar;"}),
        ::testing::Values("D:\\inst", "D:\\inst\\")),
    [](const auto &info) {
      // The root "D:\inst" has 7 characters and the other spelling has 8. The suffix keeps the
      // generated test names unique, which GoogleTest requires.
      return std::string(std::get<0>(info.param).name) +
             (strlen(std::get<1>(info.param)) == 7 ? "" : "_TrailingBackslash");
    });

struct KindCase {
  const char *name;
  const char *path;
  DWORD attributes;
  const char *list;
};

void PrintTo(const KindCase &c, std::ostream *os) { *os << c.name; }

class ClassPathKindTest : public ClassPathEntriesTest,
                          public ::testing::WithParamInterface<KindCase> {};

TEST_P(ClassPathKindTest, OnlyTheDirectoryBitDecides) {
  const KindCase &c = GetParam();
  // The attributes are set exactly as the row gives them, so a path's name and its kind can
  // disagree.
  fakeAddPath(c.path, c.attributes);

  EXPECT_EQ(get("D:\\inst"), RC_OK);

  EXPECT_STREQ(out_, c.list);
}

// Several attribute bits, but not the directory bit: an archive carrying them must still be
// listed.
const DWORD kReadOnlyHiddenSystem =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

INSTANTIATE_TEST_SUITE_P(
    Rows, ClassPathKindTest,
    ::testing::Values(KindCase{"ArchiveNamedDirectory", "D:\\inst\\java\\qrnjcc.jar",
                               FILE_ATTRIBUTE_DIRECTORY, ""},
                      KindCase{"FileNamedBin", "D:\\inst\\bin", FILE_ATTRIBUTE_ARCHIVE, ""},
                      KindCase{"FileNamedJava", "D:\\inst\\java", FILE_ATTRIBUTE_ARCHIVE, ""},
                      KindCase{"ReadOnlyHiddenSystemArchive", "D:\\inst\\java\\sqlj.zip",
                               kReadOnlyHiddenSystem, ";D:\\inst\\java\\sqlj.zip;"},
                      KindCase{"NormalArchive", "D:\\inst\\java\\sqlj.zip", FILE_ATTRIBUTE_NORMAL,
                               ";D:\\inst\\java\\sqlj.zip;"},
                      KindCase{"HiddenDirectory", "D:\\inst\\bin",
                               FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_READONLY,
                               ";D:\\inst\\bin;"}),
    [](const auto &info) { return std::string(info.param.name); });

// A candidate whose short-lived copy cannot be had is absent; the others are not affected.
class ClassPathNoMemoryTest : public ClassPathEntriesTest,
                              public ::testing::WithParamInterface<int> {};

TEST_P(ClassPathNoMemoryTest, CandidateWithoutCopyIsAbsent) {
  const int missing = GetParam();
  for (int i = 1; i <= 7; ++i) addCandidate("D:\\inst\\", i);
  // One copy is made per query, in candidate order, so failing allocation n hits candidate n. With
  // n = 5 "bin" is left out and the other six are still found.
  fakeFail(FAKE_MALLOC, (unsigned long)missing, 0, 0);
  char big[CLASS_PATH_ENTRIES_SIZE];

  EXPECT_EQ(sqloGetClassPathEntries(big, "D:\\inst", sizeof big), RC_OK);

  // Candidate 1 adds "." without a leading ";", so it is handled apart from the loop. When it is
  // the missing one, the text begins with the ";" of candidate 2.
  std::string expected = missing == 1 ? "" : ".";
  for (int i = 2; i <= 7; ++i) {
    if (i != missing) expected += std::string(";D:\\inst\\") + kNames[i - 1];
  }
  expected += ";";
  EXPECT_EQ(std::string(big), expected);
  std::vector<std::string> queries = queriesUnder("D:\\inst\\");
  // The copy is needed before the query, so the failed candidate is not even asked for and its
  // query drops out of the expected list.
  queries.erase(queries.begin() + (missing - 1));
  EXPECT_EQ(fakeAttributeQueries(), queries);
}

// Range excludes its end, so this runs 1 to 7.
INSTANTIATE_TEST_SUITE_P(EachCandidate, ClassPathNoMemoryTest, ::testing::Range(1, 8));

// ---- the caller's buffer ---------------------------------------------------------------

// ".;D:\inst\bin;" is 14 characters.
TEST_F(ClassPathEntriesTest, CapacityOfLengthPlusOneSucceeds) {
  addCandidate("D:\\inst\\", 1);
  addCandidate("D:\\inst\\", 5);

  EXPECT_EQ(get("D:\\inst", 15), RC_OK);

  // The explicit length carries the comparison past the terminator: 14 characters, the NUL, then
  // one mark that must be untouched.
  EXPECT_EQ(std::string(out_, 16), std::string(".;D:\\inst\\bin;\0Z", 16));
}

TEST_F(ClassPathEntriesTest, CapacityOfLengthIsTooSmallAndEmptiesOutput) {
  addCandidate("D:\\inst\\", 1);
  addCandidate("D:\\inst\\", 5);

  EXPECT_EQ(get("D:\\inst", 14), RC_BUFFER_TOO_SMALL);

  // On failure just the first byte is overwritten; the marks after it show that no partial list
  // was copied.
  EXPECT_EQ(std::string(out_, 3), std::string("\0ZZ", 3));
  EXPECT_EQ(traceSummary(),
            (std::vector<std::string>{"sqloGetClassPathEntries entry",
                                      "sqloGetClassPathEntries exit ffffffff800f00c2"}));
  // The cache was filled before the capacity test: the next call asks nothing.
  EXPECT_EQ(get("D:\\inst", 15), RC_OK);
  EXPECT_STREQ(out_, ".;D:\\inst\\bin;");
  // Seven queries after two calls: the failed call made them and the second was answered from the
  // cache.
  EXPECT_EQ(fakeAttributeQueries().size(), 7u);
}

TEST_F(ClassPathEntriesTest, EmptyListFitsOneByte) {
  // An empty list needs its terminator and nothing more, so a capacity of 1 is enough.
  EXPECT_EQ(get("D:\\inst", 1), RC_OK);

  EXPECT_EQ(std::string(out_, 2), std::string("\0Z", 2));
}

struct NullCase {
  const char *name;
  bool nullOutput;
  bool nullRoot;
  bool cacheFilled;
};

void PrintTo(const NullCase &c, std::ostream *os) { *os << c.name; }

class ClassPathNullTest : public ClassPathEntriesTest,
                          public ::testing::WithParamInterface<NullCase> {};

TEST_P(ClassPathNullTest, NothingIsTouched) {
  const NullCase &c = GetParam();
  addCandidate("D:\\inst\\", 1);
  // A filled cache could answer without looking at the root, yet a null root must still be
  // refused.
  if (c.cacheFilled) strcpy(g_szClassPathEntries, ".;");
  // Copies the whole array and not just its text, so a change behind the terminator would show as
  // well.
  const std::string cache(g_szClassPathEntries, sizeof g_szClassPathEntries);

  EXPECT_EQ(sqloGetClassPathEntries(c.nullOutput ? nullptr : out_,
                                    c.nullRoot ? nullptr : "D:\\inst", sizeof out_),
            RC_NULL_ARGUMENT);

  EXPECT_EQ(std::string(out_, sizeof out_), std::string(sizeof out_, 'Z'));
  EXPECT_EQ(std::string(g_szClassPathEntries, sizeof g_szClassPathEntries), cache);
  EXPECT_TRUE(fakeAttributeQueries().empty());
  EXPECT_EQ(traceSummary(),
            (std::vector<std::string>{"sqloGetClassPathEntries entry",
                                      "sqloGetClassPathEntries exit ffffffff800f00fc"}));
}

INSTANTIATE_TEST_SUITE_P(Rows, ClassPathNullTest,
                         ::testing::Values(NullCase{"NullOutput", true, false, false},
                                           NullCase{"NullRoot", false, true, false},
                                           NullCase{"NullRootCacheFilled", false, true, true},
                                           NullCase{"BothNull", true, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the cache -------------------------------------------------------------------------

TEST_F(ClassPathEntriesTest, NonEmptyListIsKeptWhateverRootFollows) {
  addCandidate("D:\\inst\\", 1);
  addCandidate("D:\\inst\\", 5);
  // Present so that a fresh lookup under the second root would give a different list,
  // ";E:\other\java\common.jar;".
  addCandidate("E:\\other\\", 7);
  ASSERT_EQ(get("D:\\inst"), RC_OK);

  EXPECT_EQ(get("E:\\other"), RC_OK);

  EXPECT_STREQ(out_, ".;D:\\inst\\bin;");
  EXPECT_STREQ(g_szClassPathEntries, ".;D:\\inst\\bin;");
  EXPECT_EQ(fakeAttributeQueries(), queriesUnder("D:\\inst\\"));
}

TEST_F(ClassPathEntriesTest, EmptyListAsksAgainEveryCall) {
  ASSERT_EQ(get("D:\\inst"), RC_OK);
  ASSERT_STREQ(out_, "");
  ASSERT_EQ(get("D:\\inst"), RC_OK);
  EXPECT_STREQ(out_, "");
  EXPECT_EQ(fakeAttributeQueries().size(), 14u);
  // An empty cache cannot be told from one never filled, which is why an empty result is looked up
  // again: 7 queries per call, 14 after two and 21 after three.
  EXPECT_EQ(g_szClassPathEntries[0], '\0');

  // Whatever appears later is found by the next call.
  addCandidate("D:\\inst\\", 5);
  EXPECT_EQ(get("D:\\inst"), RC_OK);
  EXPECT_STREQ(out_, ";D:\\inst\\bin;");
  EXPECT_EQ(fakeAttributeQueries().size(), 21u);
}

// ---- roots of every form ---------------------------------------------------------------

struct RootCase {
  const char *name;
  const char *root;
  // Can differ from the root in a leading quote, which the queries drop and the list entries keep.
  const char *queriedRoot;  // what the queries begin with
  const char *list;         // with "java" and "bin" present under queriedRoot
  UINT codePage = 1252;
};

void PrintTo(const RootCase &c, std::ostream *os) { *os << c.name; }

class ClassPathRootTest : public ClassPathEntriesTest,
                          public ::testing::WithParamInterface<RootCase> {};

TEST_P(ClassPathRootTest, QueriesAndEntriesFollowTheRoot) {
  const RootCase &c = GetParam();
  // Must come before the call, because the code page decides whether a final 5C byte is a
  // separator or the second half of a character.
  fakeSetCodePage(c.codePage);
  addCandidate(c.queriedRoot, 1);
  addCandidate(c.queriedRoot, 5);

  EXPECT_EQ(get(c.root), RC_OK);

  EXPECT_STREQ(out_, c.list);
  EXPECT_EQ(fakeAttributeQueries(), queriesUnder(c.queriedRoot));
}

// A backslash is added unless the root is empty or already ends in one; a forward slash does not
// count. In the last row the literal is split before "bin;" because a hex escape takes as many hex
// digits as follow, and "b" is one.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClassPathRootTest,
    ::testing::Values(RootCase{"Quoted", "\"D:\\inst", "D:\\inst\\", ".;\"D:\\inst\\bin;"},
                      RootCase{"QuotedWithBackslash", "\"D:\\inst\\", "D:\\inst\\",
                               ".;\"D:\\inst\\bin;"},
                      RootCase{"Empty", "", "", ".;bin;"},
                      RootCase{"ForwardSlash", "D:\\inst/", "D:\\inst/\\", ".;D:\\inst/\\bin;"},
                      RootCase{"Relative", "inst", "inst\\", ".;inst\\bin;"},
                      // 95 5C is one character in code page 932, a bullet and a backslash
                      // in 1252.
                      RootCase{"DoubleByteTrailIsNoSeparator", "D:\\\x95\x5C", "D:\\\x95\x5C\\",
                               ".;D:\\\x95\x5C\\bin;", 932},
                      RootCase{"DoubleByteThenSeparator", "D:\\\x95\x5C\\", "D:\\\x95\x5C\\",
                               ".;D:\\\x95\x5C\\bin;", 932},
                      RootCase{"SingleByteTrailingBackslash", "D:\\\x95\x5C", "D:\\\x95\x5C",
                               ".;D:\\\x95\x5C"
                               "bin;",
                               1252}),
    [](const auto &info) { return std::string(info.param.name); });

// A working path must fit 260 characters: a candidate that would not is absent, neither
// asked for nor listed. The root copy takes one more for its backslash.
struct LongRootCase {
  size_t length;        // of the root, without trailing backslash
  // The digits are in table order, since the test builds both the queries and the list from them.
  const char *present;  // the candidates that fit, 1-based
};

// These rows have no name, so the length identifies them in a failure.
void PrintTo(const LongRootCase &c, std::ostream *os) { *os << c.length; }

class ClassPathLongRootTest : public ClassPathEntriesTest,
                              public ::testing::WithParamInterface<LongRootCase> {};

TEST_P(ClassPathLongRootTest, CandidatesThatDoNotFitAreAbsent) {
  const LongRootCase &c = GetParam();
  std::string root = "D:\\";
  root.resize(c.length, 'r');
  const std::string under = root + "\\";
  // The fake holds all seven, so a candidate missing from the result was dropped for its length.
  for (int i = 1; i <= 7; ++i) addCandidate(under, i);
  char big[CLASS_PATH_ENTRIES_SIZE];

  EXPECT_EQ(sqloGetClassPathEntries(big, root.c_str(), sizeof big), RC_OK);

  std::string expected;
  std::vector<std::string> queries;
  for (const char *p = c.present; *p; ++p) {
    int i = *p - '0';
    queries.push_back(under + kNames[i - 1]);
    // At length 238 the trigger archive just fits, 238 + 1 + 21 = 260, and at 239 it drops out. At
    // 256 "bin" alone is left, so the list starts with ";".
    expected += i == 1 ? std::string(".") : ";" + under + kNames[i - 1];
  }
  if (!expected.empty()) expected += ";";
  EXPECT_EQ(std::string(big), expected);
  EXPECT_EQ(fakeAttributeQueries(), queries);
}

// Name lengths: java 4, qrnjava.zip 16, qrnjcc.jar 15, sqlj.zip 13, bin 3, trigger 21,
// common.jar 15; a candidate fits while length + 1 + its length <= 260.
INSTANTIATE_TEST_SUITE_P(Rows, ClassPathLongRootTest,
                         ::testing::Values(LongRootCase{238, "1234567"},
                                           LongRootCase{239, "123457"}, LongRootCase{243, "123457"},
                                           LongRootCase{244, "13457"}, LongRootCase{245, "145"},
                                           LongRootCase{246, "145"}, LongRootCase{255, "15"},
                                           LongRootCase{256, "5"}, LongRootCase{257, ""},
                                           LongRootCase{259, ""}, LongRootCase{260, ""},
                                           LongRootCase{400, ""}));

TEST_F(ClassPathEntriesTest, LongRootWithTrailingBackslash) {
  // 256 characters with the backslash: only "bin" and "java" fit.
  std::string root = "D:\\";
  root.resize(255, 'r');
  // The backslash is already counted here: "java" gives 256 + 4 = 260 and fits, while the next
  // longer name, at 13, gives 269.
  root += "\\";
  for (int i = 1; i <= 7; ++i) addCandidate(root, i);
  char big[CLASS_PATH_ENTRIES_SIZE];

  EXPECT_EQ(sqloGetClassPathEntries(big, root.c_str(), sizeof big), RC_OK);

  EXPECT_EQ(std::string(big), ".;" + root + "bin;");
  EXPECT_EQ(fakeAttributeQueries(), (std::vector<std::string>{root + "java", root + "bin"}));
}

}  // namespace
