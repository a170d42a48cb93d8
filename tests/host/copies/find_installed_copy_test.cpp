// The installed-copy lookup and its registry scan, against the fake registry.
#include <string>
#include <vector>

#include "copies_fixture.h"

namespace {

// The lookup's exit is its result code sign-extended to 64 bits: 870F0150 has its top bit set, so
// the upper half fills with ones.
const uint64_t kExitCopyNotFound = 0xFFFFFFFF870F0150ull;
// The scan's "no match" code has its top bit clear (070F00B8), so the same sign extension leaves
// the upper half zero.
const uint64_t kExitNoMatchingCopy = 0x00000000070F00B8ull;

// A caller buffer that shows whether anything was written into it.
struct NameBuffer {
  // Larger than the longest name the scan hands out, 128 characters and a terminator, so sentinel
  // bytes remain behind it.
  char text[200];
  NameBuffer() { fillSentinel(text); }
  // The fill leaves 199 'x' and a terminator; a changed byte among the 199 ends the run of 'x'
  // early and makes the count fall short.
  bool untouched() const { return strspn(text, "x") == sizeof text - 1; }
};

// The fixture has cleared the install root and no test line sets it here. COPY1 is registered so
// that a lookup that scanned anyway would have something to find; it must give up before its first
// registry call instead.
TEST_F(CopiesTest, EmptyRootFailsWithoutTouchingTheRegistry) {
  registerCopy("COPY1", "D:\\");
  NameBuffer name;
  EXPECT_EQ(sqloFindInstalledCopy(name.text, sizeof name.text), RC_COPY_NOT_FOUND);
  EXPECT_EQ(registryCalls(), 0u);
  EXPECT_TRUE(name.untouched());
  EXPECT_STREQ(g_szCopyName, "");
  // The root is copied and recorded first, and its emptiness ends the lookup: there is no point 10
  // and no scan entry between the copy's exit and the lookup's own.
  EXPECT_EQ(traceSummary(),
            (std::vector<std::string>{"sqloFindInstalledCopy entry", "sqloCopyInstallRoot entry",
                                      "sqloCopyInstallRoot point 80", "sqloCopyInstallRoot exit 0",
                                      "sqloFindInstalledCopy exit ffffffff870f0150"}));
  // A text is recorded at its length without the terminator, so an empty root still makes a
  // record, with a datum of size 0.
  EXPECT_EQ(tracePoints(PROBE_sqloCopyInstallRoot, 80).at(0).data[0].size, 0u);
}

// One way for the open of INSTALLEDCOPIES to fail. The arrange step is a plain function pointer,
// so the table's lambdas cannot capture anything.
struct OpenFailure {
  const char *label;
  void (*arrange)();
  uint64_t scanExit;
};

// Error 2 becomes "key not found" and 5 "access denied"; 6 and 1450 stand for the other errors,
// which share the general registry error. The first row adds only a neighbouring key, so the
// parent path exists while INSTALLEDCOPIES does not.
const OpenFailure kOpenFailures[] = {
    {"key missing", [] { fakeRegAddKey("SOFTWARE\\VYN\\QRN\\COPIES"); }, 0xFFFFFFFF870F0107ull},
    {"access denied",
     [] {
       registerCopy("COPY1", "D:\\apps");
       // Denying the key must give the same scan exit as the forced error 5 in the next row.
       fakeRegDenyKey(INSTALLED_COPIES);
     },
     0xFFFFFFFF840F0001ull},
    {"error 5",
     [] {
       registerCopy("COPY1", "D:\\apps");
       // Fails the first open with error 5. The scan opens INSTALLEDCOPIES before any sub-key, so
       // call 1 is the open of that key.
       fakeFail(FAKE_REG_OPEN_KEY, 1, 5, 0);
     },
     0xFFFFFFFF840F0001ull},
    {"error 2",
     [] {
       registerCopy("COPY1", "D:\\apps");
       fakeFail(FAKE_REG_OPEN_KEY, 1, 2, 0);
     },
     0xFFFFFFFF870F0107ull},
    {"error 6",
     [] {
       registerCopy("COPY1", "D:\\apps");
       fakeFail(FAKE_REG_OPEN_KEY, 1, 6, 0);
     },
     0xFFFFFFFF870F0101ull},
    {"error 1450",
     [] {
       registerCopy("COPY1", "D:\\apps");
       fakeFail(FAKE_REG_OPEN_KEY, 1, 1450, 0);
     },
     0xFFFFFFFF870F0101ull},
};

// COPY1 would hold the root in the rows that register it, so a scan that went on after the failed
// open would show up as a success. The caller gets one code for every reason; only the scan's exit
// value tells them apart.
TEST_F(CopiesTest, UnopenableCopiesKeyShowsItsReasonOnlyInTheScanExit) {
  for (const OpenFailure &c : kOpenFailures) {
    SCOPED_TRACE(c.label);
    // SetUp runs once for the whole test, so each row has to clear the fake registry, the globals
    // and the trace itself, before its arrange step fills the registry.
    freshProcess();
    c.arrange();
    setRoot("D:\\apps\\prod");
    NameBuffer name;
    EXPECT_EQ(sqloFindInstalledCopy(name.text, sizeof name.text), RC_COPY_NOT_FOUND);
    EXPECT_EQ(exitValues(PROBE_sqloScanInstalledCopies), std::vector<uint64_t>{c.scanExit});
    EXPECT_EQ(exitValues(PROBE_sqloFindInstalledCopy), std::vector<uint64_t>{kExitCopyNotFound});
    EXPECT_EQ(fakeCalls(FAKE_REG_ENUM_KEY), 0u);
    EXPECT_TRUE(name.untouched());
    EXPECT_STREQ(g_szInstallPath, "D:\\apps\\prod");
    EXPECT_STREQ(g_szCopyName, "");
    expectRegistryClean();
  }
}

// The root differs from the registered path in letter case and lacks its closing backslash, yet
// matches: a folder counts as within itself. Afterwards the root has the registered spelling,
// backslash included.
TEST_F(CopiesTest, FoundCopyReplacesRootAndGivesNameAndKeyPaths) {
  registerCopy("COPY1", "D:\\Apps\\Prod\\");
  setRoot("d:\\apps\\prod");
  NameBuffer name;
  EXPECT_EQ(sqloFindInstalledCopy(name.text, sizeof name.text), RC_OK);
  EXPECT_STREQ(name.text, "COPY1");
  // COPY1 takes bytes 0 to 4 and its terminator byte 5, so byte 6 must still hold the sentinel.
  EXPECT_EQ(name.text[6], 'x');  // the name and its terminator, nothing more
  EXPECT_STREQ(g_szCopyName, "COPY1");
  EXPECT_STREQ(g_szInstallPath, "D:\\Apps\\Prod\\");
  EXPECT_STREQ(g_szGlobalProfileKey, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\GLOBAL_PROFILE");
  EXPECT_STREQ(g_szProfilesKey, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\PROFILES");
}

// Fixes the whole order of records for a scan that passes over one copy and matches the next. Each
// copy gives its name (point 20), its path (point 30) and then the containment check, whose exit 0
// sends the scan on and whose exit 1 leads to point 31.
TEST_F(CopiesTest, ScanningLookupRecordsInOrder) {
  registerCopy("OTHER", "C:\\other");
  registerCopy("COPY1", "D:\\apps");
  setRoot("D:\\apps\\prod");
  char name[128] = "";
  ASSERT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_EQ(traceSummary(),
            (std::vector<std::string>{
                "sqloFindInstalledCopy entry",      "sqloCopyInstallRoot entry",
                "sqloCopyInstallRoot point 80",     "sqloCopyInstallRoot exit 0",
                "sqloFindInstalledCopy point 10",   "sqloScanInstalledCopies entry",
                "sqloScanInstalledCopies point 10", "sqloScanInstalledCopies point 20",
                "sqloScanInstalledCopies point 30", "sqloPathIsWithin entry",
                "sqloPathIsWithin point 101",       "sqloPathIsWithin point 103",
                "sqloPathIsWithin exit 0",          "sqloScanInstalledCopies point 20",
                "sqloScanInstalledCopies point 30", "sqloPathIsWithin entry",
                "sqloPathIsWithin point 101",       "sqloPathIsWithin point 103",
                "sqloPathIsWithin exit 1",          "sqloScanInstalledCopies point 31",
                "sqloScanInstalledCopies exit 0",   "sqloFindInstalledCopy point 10",
                "sqloFindInstalledCopy exit 0",
            }));
  EXPECT_EQ(pointTexts(PROBE_sqloCopyInstallRoot, 80), std::vector<std::string>{"D:\\apps\\prod"});
  EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 10),
            std::vector<std::string>{"D:\\apps\\prod"});
  EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 20),
            (std::vector<std::string>{"OTHER", "COPY1"}));
  EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 30),
            (std::vector<std::string>{"C:\\other", "D:\\apps"}));
  // The match is recorded as a flag of one byte with the value 1, not as a 32-bit number.
  std::vector<OssTraceRecord> found = tracePoints(PROBE_sqloScanInstalledCopies, 31);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].data[0].size, 1u);
  EXPECT_EQ(datumNumber(found[0], 0), 1u);

  // The lookup uses point 10 twice with different data: before the scan the root as it was set,
  // after it the name, the profiles path and the global profile path, in that order.
  std::vector<OssTraceRecord> lookup = tracePoints(PROBE_sqloFindInstalledCopy, 10);
  ASSERT_EQ(lookup.size(), 2u);
  EXPECT_EQ(lookup[0].count, 1u);
  EXPECT_EQ(datumBytes(lookup[0], 0), "D:\\apps\\prod");
  EXPECT_EQ(lookup[1].count, 3u);
  EXPECT_EQ(datumBytes(lookup[1], 0), "COPY1");
  EXPECT_EQ(datumBytes(lookup[1], 1), "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\PROFILES");
  EXPECT_EQ(datumBytes(lookup[1], 2), "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\GLOBAL_PROFILE");
  // The prefix up to and including the backslash after INSTALLEDCOPIES is 33 bytes, and COPY1 with
  // its backslash 6 more; PROFILES (8) makes 47 and GLOBAL_PROFILE (14) makes 53, with no
  // terminator counted.
  EXPECT_EQ(lookup[1].data[1].size, 47u);
  EXPECT_EQ(lookup[1].data[2].size, 53u);
}

// Order of enumeration decides, not closeness: CLOSE is registered at exactly the root, but WIDE,
// a parent folder, comes first and is taken.
TEST_F(CopiesTest, FirstEnumeratedCopyThatHoldsTheRootWins) {
  registerCopy("WIDE", "D:\\apps");
  registerCopy("CLOSE", "D:\\apps\\prod");
  registerCopy("LATER", "D:\\");
  setRoot("D:\\apps\\prod");
  char name[128] = "";
  ASSERT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_STREQ(name, "WIDE");
  EXPECT_STREQ(g_szInstallPath, "D:\\apps");
  // The copies key and the first sub-key only: the scan stops at the match.
  EXPECT_EQ(fakeRegistry().opens, 2u);
  EXPECT_EQ(fakeRegistry().closes, 2u);
}

// D:\apps\prod is a prefix of D:\apps\prod2 as text but ends in the middle of a folder name, so it
// does not hold it. The lone backslash and the empty path do not hold a root that begins with a
// drive letter.
TEST_F(CopiesTest, NoCopyHoldsTheRoot) {
  registerCopy("COPY1", "D:\\apps\\prod");
  registerCopy("COPY2", "\\");
  registerCopy("COPY3", "");
  setRoot("D:\\apps\\prod2");
  NameBuffer name;
  EXPECT_EQ(sqloFindInstalledCopy(name.text, sizeof name.text), RC_COPY_NOT_FOUND);
  EXPECT_EQ(exitValues(PROBE_sqloScanInstalledCopies), std::vector<uint64_t>{kExitNoMatchingCopy});
  // Three names recorded show that a copy that merely does not match is passed over, unlike one
  // that cannot be read, which ends the scan.
  EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 20).size(), 3u);
  EXPECT_TRUE(name.untouched());
  EXPECT_STREQ(g_szInstallPath, "D:\\apps\\prod2");
  // INSTALLEDCOPIES itself and its three sub-keys.
  EXPECT_EQ(fakeRegistry().opens, 4u);
  EXPECT_EQ(fakeRegistry().closes, 4u);
}

// An empty registered path behaves like a single backslash, which is how a network path begins.
// The match then replaces the root with the registered text, so the lookup succeeds and leaves an
// empty install root.
TEST_F(CopiesTest, EmptyOrBackslashPathHoldsOnlyRootsThatBeginWithABackslash) {
  registerCopy("EMPTY", "");
  setRoot("\\\\server\\share\\qrn");
  char name[128] = "";
  EXPECT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_STREQ(name, "EMPTY");
  EXPECT_STREQ(g_szInstallPath, "");
}

// Each case: what breaks the copy enumerated first, in front of a copy that would match.
struct ScanStop {
  const char *label;
  void (*arrange)();
  uint32_t point;       // the data point that shows the failure
  uint64_t code;        // its error code
  unsigned long opens;  // successful opens in all
};

// Point 32 carries a failed read of the path value and point 33 a failed open of the sub-key. A
// failed read comes after two successful opens, the copies key and the sub-key; a failed sub-key
// open leaves only the first.
const ScanStop kScanStops[] = {
    {"no path value", [] { fakeRegAddKey(INSTALLED_COPIES "\\BROKEN"); }, 32, 2, 2},
    {"path value of 261 bytes",
     [] {
       // One byte more than the 260 that the scan accepts, so the read reports 234 (more data) and
       // the value is not used in part.
       std::string value(261, 'a');
       fakeRegSetValue(INSTALLED_COPIES "\\BROKEN", "QRN Path Name", value.data(), 261);
     },
     32, 234, 2},
    {"value read fails with 5",
     [] {
       fakeRegSetText(INSTALLED_COPIES "\\BROKEN", "QRN Path Name", "C:\\x");
       // BROKEN is enumerated first, so the first value read is the one for its path.
       fakeFail(FAKE_REG_QUERY_VALUE, 1, 5, 0);
     },
     32, 5, 2},
    {"sub-key open fails with 5",
     [] {
       fakeRegSetText(INSTALLED_COPIES "\\BROKEN", "QRN Path Name", "C:\\x");
       // Open 1 is INSTALLEDCOPIES, open 2 the sub-key BROKEN.
       fakeFail(FAKE_REG_OPEN_KEY, 2, 5, 0);
     },
     33, 5, 1},
    {"sub-key denied",
     [] {
       fakeRegSetText(INSTALLED_COPIES "\\BROKEN", "QRN Path Name", "C:\\x");
       fakeRegDenyKey(INSTALLED_COPIES "\\BROKEN");
     },
     33, 5, 1},
};

// GOOD would match but is never reached: a copy that cannot be read ends the scan instead of being
// skipped. The scan's exit still says "no matching copy"; the error itself appears only at the
// data point.
TEST_F(CopiesTest, UnreadableCopyEndsTheScan) {
  for (const ScanStop &c : kScanStops) {
    SCOPED_TRACE(c.label);
    freshProcess();
    c.arrange();
    // Registered after the broken copy, because the fake enumerates in order of registration.
    registerCopy("GOOD", "D:\\apps");
    setRoot("D:\\apps\\prod");
    NameBuffer name;
    EXPECT_EQ(sqloFindInstalledCopy(name.text, sizeof name.text), RC_COPY_NOT_FOUND);
    EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 20), std::vector<std::string>{"BROKEN"});
    EXPECT_EQ(pointNumbers(PROBE_sqloScanInstalledCopies, c.point), std::vector<uint64_t>{c.code});
    // The error code is recorded as a 32-bit value.
    EXPECT_EQ(tracePoints(PROBE_sqloScanInstalledCopies, c.point).at(0).data[0].size, 4u);
    EXPECT_TRUE(tracePoints(PROBE_sqloScanInstalledCopies, 30).empty());
    EXPECT_EQ(exitValues(PROBE_sqloScanInstalledCopies),
              std::vector<uint64_t>{kExitNoMatchingCopy});
    EXPECT_EQ(fakeRegistry().opens, c.opens);
    EXPECT_EQ(fakeRegistry().closes, c.opens);
    EXPECT_STREQ(g_szInstallPath, "D:\\apps\\prod");
    EXPECT_TRUE(name.untouched());
    expectRegistryClean();
  }
}

struct ValueLength {
  const char *label;
  std::string data;  // as stored, terminator included where there is one
  std::string text;  // the path that results
};

// The limit of 260 counts stored bytes, terminator included: 3 + 256 characters and a terminator
// just fit, and so do 3 + 257 without one. In the second case the scan has to end the text itself,
// since the data brings no terminator.
TEST_F(CopiesTest, PathValuesUpTo260BytesAreAccepted) {
  std::string path259 = "D:\\" + std::string(256, 'p');
  std::string path260 = "D:\\" + std::string(257, 'p');
  const ValueLength cases[] = {
      {"259 characters and terminator", path259 + std::string(1, '\0'), path259},
      {"260 characters, no terminator", path260, path260},
  };
  for (const ValueLength &c : cases) {
    SCOPED_TRACE(c.label);
    freshProcess();
    // The size is given explicitly so that the value is stored with or without a terminator
    // exactly as the row says; registerCopy would add one.
    fakeRegSetValue(INSTALLED_COPIES "\\LONG", "QRN Path Name", c.data.data(),
                    (DWORD)c.data.size());
    setRoot(c.text);
    char name[128] = "";
    EXPECT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
    EXPECT_EQ(std::string(g_szInstallPath), c.text);
    EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 30), std::vector<std::string>{c.text});
    expectRegistryClean();
  }
}

// The long-named key is enumerated first and has no path value of its own. Its name is cut to 128
// characters, and opening that reaches the other key, whose path matches, so one recorded name is
// enough for a result.
TEST_F(CopiesTest, SubKeyNameOver128CharactersIsCutAndUsed) {
  // A key under the cut name exists: the cut name is what the scan opens.
  std::string name128(128, 'N');
  fakeRegAddKey((INSTALLED_COPIES "\\" + name128 + "LONGER").c_str());
  registerCopy(name128, "D:\\apps");
  setRoot("D:\\apps\\prod");
  // Must have room for the 128 characters and a terminator, or the lookup would answer that the
  // buffer is too small.
  char name[COPY_NAME_SIZE] = "";
  ASSERT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_EQ(std::string(name), name128);
  EXPECT_EQ(std::string(g_szCopyName), name128);
  EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 20), (std::vector<std::string>{name128}));
}

// No key has the cut name, so the open fails with error 2 at point 33. That ends the scan like any
// other failed sub-key open, and GOOD behind it is not looked at.
TEST_F(CopiesTest, CutNameThatOpensNothingEndsTheScan) {
  fakeRegAddKey((INSTALLED_COPIES "\\" + std::string(140, 'L')).c_str());
  registerCopy("GOOD", "D:\\apps");
  setRoot("D:\\apps\\prod");
  char name[128] = "";
  EXPECT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_COPY_NOT_FOUND);
  EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 20),
            std::vector<std::string>{std::string(128, 'L')});
  EXPECT_EQ(pointNumbers(PROBE_sqloScanInstalledCopies, 33), std::vector<uint64_t>{2});
  EXPECT_EQ(exitValues(PROBE_sqloScanInstalledCopies), std::vector<uint64_t>{kExitNoMatchingCopy});
}

// A name too long for a 129-byte buffer: Wine writes nothing into a buffer that the name
// does not fit, and the scan then took the previous copy's name or an empty one (which
// opens INSTALLEDCOPIES itself). Each row: what stands around the long-named copy.
struct LongName {
  const char *label;
  UINT codePage;
  std::string name;               // as registered
  std::string cut;                // as the scan uses it
  void (*arrange)();              // what else is registered, before the long-named copy
  std::vector<std::string> seen;  // point 20 of the scan
  uint32_t result;
};

TEST_F(CopiesTest, LongSubKeyNameIsUsedCutToItsFirst128Characters) {
  const std::string n140(140, 'L');
  const std::string n255(255, 'M');
  // 133 bytes in all. A cut at 128 would keep the lead byte 83 and drop its trail byte 41, so the
  // cut falls before the character, at 127.
  const std::string dbcs = std::string(127, 'D') + "\x83\x41" + "TAIL";  // 127, then "ア"
  // The first two rows give a wrong name a visible effect: an empty one would open
  // INSTALLEDCOPIES, whose own path value holds the root, and a stale one would record OTHER
  // twice.
  const LongName cases[] = {
      {"enumerated first, a path value on INSTALLEDCOPIES itself",
       1252,
       n140,
       n140.substr(0, 128),
       [] { fakeRegSetText(INSTALLED_COPIES, "QRN Path Name", "D:\\apps"); },
       {n140.substr(0, 128)},
       RC_COPY_NOT_FOUND},
      {"after another copy",
       1252,
       n140,
       n140.substr(0, 128),
       [] { registerCopy("OTHER", "C:\\other"); },
       {"OTHER", n140.substr(0, 128)},
       RC_COPY_NOT_FOUND},
      {"255 characters, a copy under the cut name",
       1252,
       n255,
       n255.substr(0, 128),
       [] { registerCopy(std::string(128, 'M'), "D:\\apps"); },
       {n255.substr(0, 128)},
       RC_OK},
      {"code page 932, a double-byte character across the cut",
       932,
       dbcs,
       std::string(127, 'D'),
       [] { registerCopy(std::string(127, 'D'), "D:\\apps"); },
       {std::string(127, 'D')},
       RC_OK},
  };
  for (const LongName &c : cases) {
    SCOPED_TRACE(c.label);
    freshProcess();
    fakeSetCodePage(c.codePage);
    c.arrange();
    // The long-named copy has a path that holds the root, so a row that expects "not found" also
    // shows that the copy is not opened under its full name.
    registerCopy(c.name, "D:\\apps");
    setRoot("D:\\apps\\prod");
    NameBuffer name;
    EXPECT_EQ(sqloFindInstalledCopy(name.text, sizeof name.text), c.result);
    EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 20), c.seen);
    if (c.result == RC_OK) {
      EXPECT_EQ(std::string(name.text), c.cut);
      EXPECT_EQ(std::string(g_szCopyName), c.cut);
    } else {
      // The cut name opens nothing, which ends the scan as the rules say.
      EXPECT_EQ(pointNumbers(PROBE_sqloScanInstalledCopies, 33), std::vector<uint64_t>{2});
      EXPECT_TRUE(name.untouched());
      EXPECT_STREQ(g_szCopyName, "");
      EXPECT_STREQ(g_szInstallPath, "D:\\apps\\prod");
    }
    expectRegistryClean();
  }
}

// The second enumeration call fails, when the name buffer may still hold OTHER from the first. A
// scan that used the buffer regardless would record OTHER twice; a single record shows that it
// stopped.
TEST_F(CopiesTest, EnumerationThatReportsMoreDataEndsTheScanWithoutReadingTheBuffer) {
  registerCopy("OTHER", "C:\\other");
  registerCopy("GOOD", "D:\\apps");
  fakeFail(FAKE_REG_ENUM_KEY, 2, ERROR_MORE_DATA, 0);
  setRoot("D:\\apps\\prod");
  char name[128] = "";
  EXPECT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_COPY_NOT_FOUND);
  EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 20), std::vector<std::string>{"OTHER"});
  EXPECT_EQ(exitValues(PROBE_sqloScanInstalledCopies), std::vector<uint64_t>{kExitNoMatchingCopy});
}

TEST_F(CopiesTest, DoubleByteTrailBytesAreNotFoldedAsLetters) {
  // In code page 932 the copy at C:\ア\ (83 41) does not hold C:\ヂ (83 61); before, its
  // trail byte folded as the letter A, and the root became C:\ア\.
  fakeSetCodePage(932);
  // This path differs from the root's folder only in the trail byte, 41 against 61, which is
  // exactly the distance between an upper-case and a lower-case ASCII letter.
  registerCopy("KATAKANA_A", "C:\\\x83\x41\\");
  // The lower-case drive letter still has to match the root's C, so single-byte letters are folded
  // while the trail byte is compared as it is.
  registerCopy("KATAKANA_DI", "c:\\\x83\x61");
  setRoot("C:\\\x83\x61\\prod");
  char name[128] = "";
  ASSERT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_STREQ(name, "KATAKANA_DI");
  EXPECT_STREQ(g_szInstallPath, "c:\\\x83\x61");
}

TEST_F(CopiesTest, RegisteredPathEndingInALoneLeadByteHoldsNoDoubleByteFolder) {
  // In code page 932 a registration of C:\ then 95 (malformed, a lead byte without its
  // trail) does not hold the root C:\表\BIN (95 5C): that 5C is 表's trail byte.
  fakeSetCodePage(932);
  // With a separator put after it, this path would equal the root's first five bytes, 43 3A 5C 95
  // 5C, so a plain byte compare would accept it.
  registerCopy("LONE_LEAD", "C:\\\x95");
  // The last byte, 5C, belongs to the character and is no closing separator; the root's own
  // separator follows it.
  registerCopy("TABLE", "C:\\\x95\x5C");
  setRoot("C:\\\x95\x5C\\BIN");
  char name[128] = "";
  ASSERT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_STREQ(name, "TABLE");
  EXPECT_STREQ(g_szInstallPath, "C:\\\x95\x5C");
}

// Copies registered or removed by another process while the scan walks them by index.
// GOOD holds the root; WRONG, listed after it, holds it too (a registration of the drive),
// so a walk that skips GOOD reports WRONG and the drive as the root.
struct Churn {
  const char *label;
  void (*arrange)();  // the changes, scheduled against the registry calls
  uint32_t result;
  const char *root;           // the install root afterwards
  unsigned long walksAtMost;  // RegQueryInfoKeyA is asked twice a walk
};

// The order matters: EARLY, GOOD and WRONG have the indexes 0, 1 and 2. Once EARLY is removed
// after index 0 was read, GOOD moves to 0 and index 1 yields WRONG.
void registerChurnCopies() {
  registerCopy("EARLY", "C:\\other");
  registerCopy("GOOD", "D:\\apps");
  registerCopy("WRONG", "D:\\");
}

const Churn kChurns[] = {
    {"a copy before GOOD removed as the walk reaches GOOD",
     [] {
       // Call 1 has returned EARLY; the removal comes just before the scan asks for index 1.
       fakeRegChangeBeforeCall(FAKE_REG_ENUM_KEY, 2,
                               [] { fakeRegDeleteKey(INSTALLED_COPIES "\\EARLY"); });
     },
     RC_OK, "D:\\apps", 2},
    {"one copy removed and another added: the count holds, the time moves on",
     [] {
       // Three copies before and three after, so comparing the number of sub-keys alone would miss
       // this change.
       fakeRegChangeBeforeCall(FAKE_REG_ENUM_KEY, 2, [] {
         fakeRegDeleteKey(INSTALLED_COPIES "\\EARLY");
         registerCopy("LATE", "C:\\late");
       });
     },
     RC_OK, "D:\\apps", 2},
    {"a copy before GOOD removed between its enumeration and its open",
     [] {
       // Open 2 is the sub-key EARLY, already enumerated and now gone. In an unchanged key that
       // failed open would end the scan without a match; here the change makes the scan walk again
       // and find GOOD.
       fakeRegChangeBeforeCall(FAKE_REG_OPEN_KEY, 2,
                               [] { fakeRegDeleteKey(INSTALLED_COPIES "\\EARLY"); });
     },
     RC_OK, "D:\\apps", 2},
    {"a copy added before every walk ends: the key never holds still",
     [] {
       fakeRegChangeBeforeCall(
           FAKE_REG_QUERY_INFO_KEY, 2,
           [] {
             // The counter gives each added copy a new name, so every firing really changes the
             // key. It is static because the callback takes no arguments and captures nothing.
             static int n = 0;
             registerCopy("ADDED" + std::to_string(++n), "C:\\added");
           },
           true);
     },
     RC_COPY_NOT_FOUND, "D:\\apps\\prod", 4},
    {"the key's state cannot be read before the walk",
     [] { fakeFail(FAKE_REG_QUERY_INFO_KEY, 1, 6, 0); }, RC_COPY_NOT_FOUND, "D:\\apps\\prod", 1},
    {"the key's state cannot be read after the walk",
     [] { fakeFail(FAKE_REG_QUERY_INFO_KEY, 2, 1018, 0); }, RC_COPY_NOT_FOUND, "D:\\apps\\prod", 1},
};

// A walk counts only if the key's state is the same before and after it. If it changed, the scan
// walks again, four times at most; if the state cannot be read, it gives up at once. Either way a
// match from an unconfirmed walk must not reach the root, the name or the caller.
TEST_F(CopiesTest, CopiesThatChangeDuringTheScanAreWalkedAgainOrNotReported) {
  for (const Churn &c : kChurns) {
    SCOPED_TRACE(c.label);
    freshProcess();
    registerChurnCopies();
    // After the copies are registered, so that the scheduled changes act on the full list.
    c.arrange();
    setRoot("D:\\apps\\prod");
    NameBuffer name;
    uint32_t rc = sqloFindInstalledCopy(name.text, sizeof name.text);
    EXPECT_EQ(rc, c.result);
    EXPECT_STREQ(g_szInstallPath, c.root);
    if (c.result == RC_OK) {
      EXPECT_STREQ(name.text, "GOOD");
      EXPECT_STREQ(g_szCopyName, "GOOD");
      // One exit value, however many walks the scan needed.
      EXPECT_EQ(exitValues(PROBE_sqloScanInstalledCopies), std::vector<uint64_t>{0});
    } else {
      EXPECT_TRUE(name.untouched());
      EXPECT_STREQ(g_szCopyName, "");
      // The scan ends with the registry error and not with "no matching copy", because an
      // unsettled walk proves neither a match nor its absence.
      EXPECT_EQ(exitValues(PROBE_sqloScanInstalledCopies),
                std::vector<uint64_t>{0xFFFFFFFF870F0101ull});
    }
    // The two bounds together fix the number of walks: for 2 walks only 3 or 4 queries pass, for 4
    // walks 7 or 8. The odd count allows for a walk whose second query is not made.
    EXPECT_LE(fakeCalls(FAKE_REG_QUERY_INFO_KEY), 2 * c.walksAtMost);
    EXPECT_GT(fakeCalls(FAKE_REG_QUERY_INFO_KEY), 2 * c.walksAtMost - 2);
    expectRegistryClean();
  }
}

// The cost of the normal case: one state query before the walk and one after it, and two
// enumeration calls, since the scan stops at GOOD without asking for WRONG.
TEST_F(CopiesTest, KeyThatHeldStillIsWalkedOnce) {
  registerChurnCopies();
  setRoot("D:\\apps\\prod");
  char name[128] = "";
  ASSERT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_STREQ(name, "GOOD");
  EXPECT_EQ(fakeCalls(FAKE_REG_QUERY_INFO_KEY), 2u);
  EXPECT_EQ(fakeCalls(FAKE_REG_ENUM_KEY), 2u);
  EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 20),
            (std::vector<std::string>{"EARLY", "GOOD"}));
}

struct EnumFailure {
  const char *label;
  unsigned long failAt;  // 1-based enumeration call
  uint64_t code;
  size_t namesRecorded;
};

// 259 is the ordinary end of the list and the other codes are real errors, but the scan treats
// them alike. Each call before the failing one records a name, hence one name when call 2 fails.
const EnumFailure kEnumFailures[] = {
    {"no sub-keys reported", 1, 259, 0},
    {"failure at the first index", 1, 1018, 0},
    {"failure before the matching copy", 2, 6, 1},
};

// Points 32 and 33 stay empty because they belong to reading and opening a sub-key. An enumeration
// error therefore leaves no code in the trace, only the "no matching copy" exit.
TEST_F(CopiesTest, EnumerationErrorEndsTheScanUnrecorded) {
  for (const EnumFailure &c : kEnumFailures) {
    SCOPED_TRACE(c.label);
    freshProcess();
    registerCopy("OTHER", "C:\\other");
    registerCopy("GOOD", "D:\\apps");
    fakeFail(FAKE_REG_ENUM_KEY, c.failAt, c.code, 0);
    setRoot("D:\\apps\\prod");
    char name[128] = "";
    EXPECT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_COPY_NOT_FOUND);
    EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 20).size(), c.namesRecorded);
    EXPECT_TRUE(tracePoints(PROBE_sqloScanInstalledCopies, 32).empty());
    EXPECT_TRUE(tracePoints(PROBE_sqloScanInstalledCopies, 33).empty());
    EXPECT_EQ(exitValues(PROBE_sqloScanInstalledCopies),
              std::vector<uint64_t>{kExitNoMatchingCopy});
    // The failing call is the last; the scan does not try the next index.
    EXPECT_EQ(fakeCalls(FAKE_REG_ENUM_KEY), c.failAt);
    expectRegistryClean();
  }
}

// A key that exists without sub-keys gives "no matching copy", whereas a missing key gives "key
// not found".
TEST_F(CopiesTest, EmptyCopiesKeyEndsAtTheFirstIndex) {
  fakeRegAddKey(INSTALLED_COPIES);
  setRoot("D:\\apps\\prod");
  char name[128] = "";
  EXPECT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_COPY_NOT_FOUND);
  EXPECT_EQ(exitValues(PROBE_sqloScanInstalledCopies), std::vector<uint64_t>{kExitNoMatchingCopy});
  EXPECT_EQ(fakeRegistry().opens, 1u);
}

// A name of 20 characters needs 21 bytes. The scan replaces the root before the lookup checks the
// capacity, so the failed call leaves the new root behind but neither the copy name nor the key
// paths.
TEST_F(CopiesTest, CapacityMustHoldTheFoundNameAndTerminator) {
  const std::string name20 = "COPY_NAME_OF_20_CHRS";
  ASSERT_EQ(name20.size(), 20u);
  registerCopy(name20, "D:\\Apps\\");
  setRoot("D:\\apps\\prod");

  NameBuffer small;
  EXPECT_EQ(sqloFindInstalledCopy(small.text, 20), RC_BUFFER_TOO_SMALL);
  EXPECT_TRUE(small.untouched());
  EXPECT_STREQ(g_szInstallPath, "D:\\Apps\\");  // already replaced
  EXPECT_STREQ(g_szCopyName, "");
  EXPECT_STREQ(g_szProfilesKey, "");
  EXPECT_STREQ(g_szGlobalProfileKey, "");
  EXPECT_EQ(exitValues(PROBE_sqloFindInstalledCopy), std::vector<uint64_t>{0xFFFFFFFF800F00C2ull});

  // Nothing was recorded, so the next lookup scans again, now from the registered path.
  ossTraceClear();
  NameBuffer fits;
  EXPECT_EQ(sqloFindInstalledCopy(fits.text, 21), RC_OK);
  EXPECT_EQ(std::string(fits.text), name20);
  // The second scan starts from the path that the failed lookup put in place, not from
  // D:\apps\prod.
  EXPECT_EQ(pointTexts(PROBE_sqloScanInstalledCopies, 10), std::vector<std::string>{"D:\\Apps\\"});
  EXPECT_EQ(std::string(g_szCopyName), name20);
}

// Once the copy name is set, the lookup answers from it: it rebuilds both key paths but neither
// copies the root nor scans.
TEST_F(CopiesTest, KnownCopyIsAnsweredWithoutTheRegistry) {
  registerCopy("COPY1", "D:\\apps");
  setRoot("D:\\apps\\prod");
  char first[128];
  ASSERT_EQ(sqloFindInstalledCopy(first, sizeof first), RC_OK);
  // The fake's counters run on through the test, so the second lookup is measured against this
  // value.
  unsigned long callsAfterScan = registryCalls();
  // Spoilt key paths show that a known-copy lookup rebuilds them.
  strcpy(g_szProfilesKey, "stale");
  strcpy(g_szGlobalProfileKey, "stale");
  ossTraceClear();

  NameBuffer name;
  // Exactly enough: five characters and the terminator.
  EXPECT_EQ(sqloFindInstalledCopy(name.text, 6), RC_OK);
  EXPECT_STREQ(name.text, "COPY1");
  EXPECT_EQ(registryCalls(), callsAfterScan);
  EXPECT_STREQ(g_szProfilesKey, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\PROFILES");
  EXPECT_STREQ(g_szGlobalProfileKey, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\GLOBAL_PROFILE");
  // Only the closing point 10 with the name and key paths appears; the first one, with the root,
  // belongs to a lookup that scans.
  EXPECT_EQ(traceSummary(), (std::vector<std::string>{"sqloFindInstalledCopy entry",
                                                      "sqloFindInstalledCopy point 10",
                                                      "sqloFindInstalledCopy exit 0"}));
}

// For a known copy the capacity is checked before the key paths are rebuilt, so the failure leaves
// even the old path text alone. A lookup that scans has already replaced the root by then.
TEST_F(CopiesTest, KnownCopyWithTooSmallCapacityChangesNothing) {
  sqloSetCopyName("COPY1");
  strcpy(g_szProfilesKey, "kept");
  NameBuffer name;
  EXPECT_EQ(sqloFindInstalledCopy(name.text, 5), RC_BUFFER_TOO_SMALL);
  EXPECT_TRUE(name.untouched());
  EXPECT_STREQ(g_szProfilesKey, "kept");
  EXPECT_EQ(registryCalls(), 0u);
}

// No sub-key QRNV8 is registered, and the lookup does not check: a name that is set is accepted,
// and the key paths are built from it in the one INSTALLEDCOPIES form.
TEST_F(CopiesTest, LookupAfterLegacyNameUsesTheInstalledCopiesForm) {
  sqloSetCopyName("QRNV8");
  char name[128] = "";
  EXPECT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_STREQ(name, "QRNV8");
  EXPECT_STREQ(g_szGlobalProfileKey, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\QRNV8\\GLOBAL_PROFILE");
  EXPECT_STREQ(g_szProfilesKey, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\QRNV8\\PROFILES");
}

// As text the registered long path is no prefix of the root; the two meet only in their short
// forms. OTHER is a text prefix of the long name but not a whole folder of it, so it must not
// match.
TEST_F(CopiesTest, MatchInShortFormsReplacesRootWithTheRegisteredLongForm) {
  fakeAddShortName("D:\\Long Directory Name", "D:\\LONGDI~1");
  fakeAddShortName("D:\\Long Directory Name\\BIN", "D:\\LONGDI~1\\BIN");
  registerCopy("OTHER", "D:\\Long");
  registerCopy("LONGCOPY", "D:\\Long Directory Name");
  setRoot("D:\\LONGDI~1\\BIN");
  char name[128] = "";
  ASSERT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_STREQ(name, "LONGCOPY");
  EXPECT_STREQ(g_szInstallPath, "D:\\Long Directory Name");
}

// The same lookups with tracing off: the same results and globals, and no record at all.
class TraceModeTest : public CopiesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TraceModeTest, SameResultsWhetherTracingIsOnOrOff) {
  // SetUp has already started tracing, so the mode under test has to be set again here.
  traceStart(GetParam());
  registerCopy("OTHER", "C:\\other");
  // Comes after OTHER and has no path value, so the scan also goes through its failed-read branch
  // in both modes.
  fakeRegAddKey(INSTALLED_COPIES "\\NOVALUE");
  setRoot("D:\\apps\\prod");
  char name[128] = "";
  EXPECT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_COPY_NOT_FOUND);
  EXPECT_STREQ(g_szInstallPath, "D:\\apps\\prod");

  // The registry check has to come before the reset, because TearDown then sees only what the
  // second half did.
  expectRegistryClean();
  // Only the fake is reset. freshProcess would also clear the root that the next lookup needs and,
  // by its default argument, switch tracing on.
  fakeReset();
  registerCopy("OTHER", "C:\\other");
  registerCopy("COPY1", "D:\\Apps\\");
  // COPY1 needs 6 bytes, so this call fails after replacing the root, and the next one scans again
  // from D:\Apps\.
  EXPECT_EQ(sqloFindInstalledCopy(name, 5), RC_BUFFER_TOO_SMALL);
  EXPECT_STREQ(g_szInstallPath, "D:\\Apps\\");
  EXPECT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_STREQ(name, "COPY1");
  EXPECT_STREQ(g_szProfilesKey, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\PROFILES");
  EXPECT_EQ(sqloPathIsWithin("D:\\", "d:\\x"), 1);
  // The shared text ends in the middle of a folder name, so D:\xy is not within D:\x.
  EXPECT_EQ(sqloPathIsWithin("D:\\x", "D:\\xy"), 0);
  if (!GetParam()) {
    EXPECT_EQ(ossTraceCount(), 0u);
  }
}

// Runs the test once for each mode and names the two runs On and Off, so a failure report shows
// which mode broke.
INSTANTIATE_TEST_SUITE_P(Tracing, TraceModeTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "On" : "Off");
                         });

}  // namespace
