// The four install-location queries: caller buffers, the lookup on first need, and the
// PATH additions kept for the life of the process.
#include <ostream>
#include <string>
#include <vector>

#include "copies_fixture.h"

namespace {

// The shape the four queries share, a caller's buffer and its size in bytes with a 32-bit return
// code, which lets one parameterized suite drive them through a pointer.
typedef uint32_t (*Query)(char *, uint64_t);

struct QueryCase {
  const char *name;
  Query query;
  uint32_t probe;
};

// The order matters: KeyPathQueryTest picks its entries by position, from kQueries + 2 up to but
// not including kQueries + 4, so the two key-path queries have to stay third and fourth.
const QueryCase kQueries[] = {
    {"InstallPath", sqloGetInstallPath, PROBE_sqloGetInstallPath},
    {"PathAdditions", sqloGetPathAdditions, PROBE_sqloGetPathAdditions},
    {"GlobalProfileKeyPath", sqloGetGlobalProfileKeyPath, PROBE_sqloGetGlobalProfileKeyPath},
    {"ProfilesKeyPath", sqloGetProfilesKeyPath, PROBE_sqloGetProfilesKeyPath},
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is shown by its
// name instead of as a dump of the struct's bytes.
void PrintTo(const QueryCase &c, std::ostream *os) { *os << c.name; }

class QueryTest : public CopiesTest, public ::testing::WithParamInterface<QueryCase> {};

std::string queryName(const ::testing::TestParamInfo<QueryCase> &info) { return info.param.name; }

TEST_P(QueryTest, NullBufferIsRefusedBeforeAnyLookup) {
  registerCopy("COPY1", "D:\\");
  EXPECT_EQ(GetParam().query(nullptr, 100), RC_NULL_ARGUMENT);
  EXPECT_EQ(registryCalls(), 0u);
  EXPECT_STREQ(g_szCopyName, "");
  EXPECT_STREQ(g_szPathAdditions, "");
  EXPECT_EQ(traceSummary().size(), 2u);  // the query's own entry and exit only
  // The exit record holds the 32-bit return code sign-extended to 64 bits: 800F00FC has its top
  // bit set, hence the leading FFFFFFFF.
  EXPECT_EQ(exitValues(GetParam().probe), std::vector<uint64_t>{0xFFFFFFFF800F00FCull});
}

// A copy is registered, yet with an empty root there is nothing to match it against, so the lookup
// ends without touching the registry.
TEST_P(QueryTest, EmptyRootWithoutKnownCopyIsNotFound) {
  registerCopy("COPY1", "D:\\");
  char out[64] = "";
  fillSentinel(out);
  EXPECT_EQ(GetParam().query(out, sizeof out), RC_COPY_NOT_FOUND);
  EXPECT_EQ(out[0], '\0');
  // On failure just the terminator is stored. The sentinel in the second byte shows that the rest
  // of the buffer is left as it was.
  EXPECT_EQ(out[1], 'x');
  EXPECT_EQ(registryCalls(), 0u);
  EXPECT_STREQ(g_szPathAdditions, "");
  EXPECT_EQ(exitValues(GetParam().probe), std::vector<uint64_t>{0xFFFFFFFF870F0150ull});
}

// With no capacity even the terminator must stay out. The failed lookup also decides the return
// code here, not the missing room.
TEST_P(QueryTest, FailureWithCapacityZeroWritesNothing) {
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(GetParam().query(out, 0), RC_COPY_NOT_FOUND);
  EXPECT_EQ(out[0], 'x');
}

INSTANTIATE_TEST_SUITE_P(Queries, QueryTest, ::testing::ValuesIn(kQueries), queryName);

// The key-path queries look up while the copy name is empty, whatever the root.
class KeyPathQueryTest : public QueryTest {};

// The lookup hands the queries only 128 bytes for the name: a copy named with 128
// characters is found, yet never recorded, so every call scans again.
TEST_P(KeyPathQueryTest, CopyWithA128CharacterNameCannotBeLearned) {
  registerCopy(std::string(128, 'N'), "D:\\Apps\\");
  setRoot("D:\\apps\\prod");
  // The second pass is the real check. The first one has already replaced the root with the
  // registered directory, which still matches itself, so the scan finds the copy again and fails
  // on its name in the same way.
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    unsigned long opensBefore = fakeRegistry().opens;
    char out[300];
    fillSentinel(out);
    EXPECT_EQ(GetParam().query(out, sizeof out), RC_BUFFER_TOO_SMALL);
    EXPECT_EQ(out[0], '\0');
    EXPECT_STREQ(g_szCopyName, "");
    EXPECT_STREQ(g_szInstallPath, "D:\\Apps\\");       // replaced all the same
    EXPECT_EQ(fakeRegistry().opens, opensBefore + 2);  // the copies key and the copy
  }
}

INSTANTIATE_TEST_SUITE_P(Queries, KeyPathQueryTest, ::testing::ValuesIn(kQueries + 2, kQueries + 4),
                         queryName);

TEST_F(CopiesTest, InstallPathWithRootNeedsNoLookup) {
  setRoot("D:\\apps\\prod");
  // The root has 12 characters, so 13 bytes is the exact fit with the terminator and 12 is one too
  // few.
  char out[13] = "";
  fillSentinel(out);
  EXPECT_EQ(sqloGetInstallPath(out, 12), RC_BUFFER_TOO_SMALL);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(sqloGetInstallPath(out, 13), RC_OK);
  EXPECT_STREQ(out, "D:\\apps\\prod");
  EXPECT_EQ(registryCalls(), 0u);
  EXPECT_STREQ(g_szCopyName, "");
  // Two plain entry and exit pairs: a lookup would have left its own records between them.
  EXPECT_EQ(traceSummary(),
            (std::vector<std::string>{"sqloGetInstallPath entry",
                                      "sqloGetInstallPath exit ffffffff800f00c2",
                                      "sqloGetInstallPath entry", "sqloGetInstallPath exit 0"}));
}

// Counterpart of EmptyRootWithoutKnownCopyIsNotFound: once a copy name is set no lookup is tried,
// so the empty root is handed back as a success.
TEST_F(CopiesTest, InstallPathWithEmptyRootWhileCopyIsKnownIsEmpty) {
  sqloSetCopyName("COPY1");
  char out[8] = "";
  fillSentinel(out);
  EXPECT_EQ(sqloGetInstallPath(out, sizeof out), RC_OK);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(registryCalls(), 0u);
}

struct AdditionsCase {
  const char *root;
  const char *additions;
  // Rows that give no code page run in 1252; the double-byte rows name theirs, since the same
  // bytes give different results.
  UINT codePage = 1252;
};

TEST_F(CopiesTest, PathAdditionsCloseTheRootWithOneBackslash) {
  const AdditionsCase cases[] = {
      {"D:\\apps\\prod", "D:\\apps\\prod\\BIN;D:\\apps\\prod\\FUNCTION;"},
      {"D:\\Apps\\Prod\\", "D:\\Apps\\Prod\\BIN;D:\\Apps\\Prod\\FUNCTION;"},
      {"C:", "C:\\BIN;C:\\FUNCTION;"},
      // D:\表: its trail byte 5C is no closing backslash in code page 932; in 1252 it is.
      {"D:\\\x95\x5C", "D:\\\x95\x5C\\BIN;D:\\\x95\x5C\\FUNCTION;", 932},
      {"D:\\\x95\x5C",
       "D:\\\x95\x5C"
       "BIN;D:\\\x95\x5C"
       "FUNCTION;",
       1252},
  };
  for (const AdditionsCase &c : cases) {
    SCOPED_TRACE(c.root);
    // The additions are kept once built, so without a reset every later row would get the text of
    // the first one.
    freshProcess();
    fakeSetCodePage(c.codePage);
    setRoot(c.root);
    char out[100] = "";
    EXPECT_EQ(sqloGetPathAdditions(out, sizeof out), RC_OK);
    EXPECT_STREQ(out, c.additions);
    EXPECT_STREQ(g_szPathAdditions, c.additions);
  }
}

TEST_F(CopiesTest, PathAdditionsCapacityAndRecords) {
  setRoot("D:\\apps\\prod");
  // The text is 17 characters for the BIN part and 22 for the FUNCTION part, 39 in all, so it
  // needs 40 bytes with its terminator.
  char out[40] = "";
  fillSentinel(out);
  EXPECT_EQ(sqloGetPathAdditions(out, 39), RC_BUFFER_TOO_SMALL);
  EXPECT_EQ(out[0], '\0');
  // Built all the same, and kept.
  EXPECT_STREQ(g_szPathAdditions, "D:\\apps\\prod\\BIN;D:\\apps\\prod\\FUNCTION;");
  EXPECT_EQ(sqloGetPathAdditions(out, 40), RC_OK);
  EXPECT_STREQ(out, "D:\\apps\\prod\\BIN;D:\\apps\\prod\\FUNCTION;");
  // The first call fetches the root through sqloGetInstallPath. The second has no such nested
  // records because it copies the kept text.
  EXPECT_EQ(traceSummary(), (std::vector<std::string>{
                                "sqloGetPathAdditions entry",
                                "sqloGetInstallPath entry",
                                "sqloGetInstallPath exit 0",
                                "sqloGetPathAdditions exit ffffffff800f00c2",
                                "sqloGetPathAdditions entry",
                                "sqloGetPathAdditions exit 0",
                            }));
}

TEST_F(CopiesTest, PathAdditionsSurviveALaterRootChange) {
  registerCopy("COPY1", "E:\\Registered\\");
  setRoot("E:\\registered\\prod");
  char out[100] = "";
  // Builds the additions while the root is still the one set above. The lookup below then replaces
  // that root with the registered directory.
  ASSERT_EQ(sqloGetPathAdditions(out, sizeof out), RC_OK);
  char name[128] = "";
  ASSERT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  // Stops the test if the root did not change, as the checks after it would then prove nothing.
  ASSERT_STREQ(g_szInstallPath, "E:\\Registered\\");
  EXPECT_EQ(sqloGetPathAdditions(out, sizeof out), RC_OK);
  EXPECT_STREQ(out, "E:\\registered\\prod\\BIN;E:\\registered\\prod\\FUNCTION;");
}

// An empty root gets no backslash, unlike "C:", so the two names stand bare instead of pointing at
// the root of the current drive.
TEST_F(CopiesTest, PathAdditionsWithEmptyRootWhileCopyIsKnown) {
  sqloSetCopyName("COPY1");
  char out[20] = "";
  EXPECT_EQ(sqloGetPathAdditions(out, sizeof out), RC_OK);
  EXPECT_STREQ(out, "BIN;FUNCTION;");
}

TEST_F(CopiesTest, PathAdditionsWithEmptyRootAreLearnedOnceACopyIsFound) {
  char out[100] = "";
  EXPECT_EQ(sqloGetPathAdditions(out, sizeof out), RC_COPY_NOT_FOUND);
  EXPECT_STREQ(g_szPathAdditions, "");
  // The records show the nesting: additions ask for the install path, which starts the lookup,
  // which reads the root. Reading an empty root succeeds with 0; it is the lookup that fails, and
  // its code passes unchanged through both callers.
  EXPECT_EQ(traceSummary(), (std::vector<std::string>{
                                "sqloGetPathAdditions entry",
                                "sqloGetInstallPath entry",
                                "sqloFindInstalledCopy entry",
                                "sqloCopyInstallRoot entry",
                                "sqloCopyInstallRoot point 80",
                                "sqloCopyInstallRoot exit 0",
                                "sqloFindInstalledCopy exit ffffffff870f0150",
                                "sqloGetInstallPath exit ffffffff870f0150",
                                "sqloGetPathAdditions exit ffffffff870f0150",
                            }));
  // Nothing was kept, so a later call builds from what is known then.
  setRoot("D:\\x");
  EXPECT_EQ(sqloGetPathAdditions(out, sizeof out), RC_OK);
  EXPECT_STREQ(out, "D:\\x\\BIN;D:\\x\\FUNCTION;");
}

// A root of the greatest length, without a closing backslash, still gets one.
TEST_F(CopiesTest, PathAdditionsForA260CharacterRoot) {
  std::string root = "D:\\" + std::string(257, 'r');
  ASSERT_EQ(root.size(), 260u);
  setRoot(root);
  std::string expected = root + "\\BIN;" + root + "\\FUNCTION;";
  // Twice the 260-character root, plus 5 for "\BIN;" and 10 for "\FUNCTION;".
  ASSERT_EQ(expected.size(), 535u);
  std::vector<char> out(expected.size() + 1, 'x');
  // A capacity equal to the text length leaves no room for the terminator, so it is one byte
  // short.
  EXPECT_EQ(sqloGetPathAdditions(out.data(), expected.size()), RC_BUFFER_TOO_SMALL);
  EXPECT_EQ(sqloGetPathAdditions(out.data(), out.size()), RC_OK);
  EXPECT_EQ(std::string(out.data()), expected);
}

TEST_F(CopiesTest, KeyPathQueriesLookUpTheCopyFirst) {
  registerCopy("COPY1", "D:\\apps");
  setRoot("D:\\apps\\prod");
  char out[60] = "";
  fillSentinel(out);
  // The profiles path is 47 characters and needs 48 bytes; the global profile path below is 53 and
  // needs 54. Even this refused call has to run the lookup first, because the path contains the
  // copy name.
  EXPECT_EQ(sqloGetProfilesKeyPath(out, 47), RC_BUFFER_TOO_SMALL);
  EXPECT_EQ(out[0], '\0');
  // The lookup that ran keeps its effects.
  EXPECT_STREQ(g_szCopyName, "COPY1");
  EXPECT_STREQ(g_szInstallPath, "D:\\apps");
  // Baseline for the last check. With the name learned, neither key-path query may go back to the
  // registry, including the one that has not been called before.
  unsigned long callsAfterLookup = registryCalls();

  EXPECT_EQ(sqloGetProfilesKeyPath(out, 48), RC_OK);
  EXPECT_STREQ(out, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\PROFILES");
  EXPECT_EQ(sqloGetGlobalProfileKeyPath(out, 53), RC_BUFFER_TOO_SMALL);
  EXPECT_EQ(sqloGetGlobalProfileKeyPath(out, 54), RC_OK);
  EXPECT_STREQ(out, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\GLOBAL_PROFILE");
  EXPECT_EQ(registryCalls(), callsAfterLookup);
}

// For this one name the paths have no INSTALLEDCOPIES part. The name was set directly, so no
// lookup is needed to produce them.
TEST_F(CopiesTest, KeyPathQueriesGiveLegacyPathsAfterSetCopyName) {
  sqloSetCopyName("QRNV8");
  char out[60] = "";
  EXPECT_EQ(sqloGetGlobalProfileKeyPath(out, sizeof out), RC_OK);
  EXPECT_STREQ(out, "SOFTWARE\\VYN\\QRN\\GLOBAL_PROFILE");
  EXPECT_EQ(sqloGetProfilesKeyPath(out, sizeof out), RC_OK);
  EXPECT_STREQ(out, "SOFTWARE\\VYN\\QRN\\PROFILES");
  EXPECT_EQ(registryCalls(), 0u);
  EXPECT_TRUE(tracePoints(PROBE_sqloFindInstalledCopy, 10).empty());
}

class QueryTraceModeTest : public CopiesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QueryTraceModeTest, SameResultsWhetherTracingIsOnOrOff) {
  traceStart(GetParam());
  registerCopy("COPY1", "D:\\Apps\\");
  setRoot("d:\\apps\\prod");
  char out[100] = "";
  // Too small a buffer, but the additions are built and kept from the root as spelled here. The
  // order of the calls matters: the key-path query next runs the lookup, which changes the root to
  // "D:\Apps\", while the additions at the end still show the earlier spelling.
  EXPECT_EQ(sqloGetPathAdditions(out, 10), RC_BUFFER_TOO_SMALL);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(sqloGetGlobalProfileKeyPath(out, sizeof out), RC_OK);
  EXPECT_STREQ(out, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\GLOBAL_PROFILE");
  EXPECT_EQ(sqloGetInstallPath(out, sizeof out), RC_OK);
  EXPECT_STREQ(out, "D:\\Apps\\");
  EXPECT_EQ(sqloGetPathAdditions(out, sizeof out), RC_OK);
  EXPECT_STREQ(out, "d:\\apps\\prod\\BIN;d:\\apps\\prod\\FUNCTION;");
  EXPECT_EQ(sqloGetProfilesKeyPath(nullptr, 1), RC_NULL_ARGUMENT);
  // Checked last, so that it covers the successful calls as well as the refused ones.
  if (!GetParam()) {
    EXPECT_EQ(ossTraceCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Tracing, QueryTraceModeTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "On" : "Off");
                         });

}  // namespace
