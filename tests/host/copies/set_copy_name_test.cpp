// A copy name given by the caller, with the legacy key rule, and the refusal of names that
// do not fit.
#include <string>

#include "copies_fixture.h"

namespace {

struct NameCase {
  std::string name;
  const char *globalProfileKey;
  const char *profilesKey;
  bool fromGlobal = false;  // handed in as g_szCopyName itself
};

// The legacy rule wants the exact name: other letter case or one more character gives the ordinary
// path. An empty name still yields paths, with two backslashes where the name would stand.
TEST_F(CopiesTest, SetCopyNameDerivesBothKeyPaths) {
  const NameCase cases[] = {
      {"QRNV8", "SOFTWARE\\VYN\\QRN\\GLOBAL_PROFILE", "SOFTWARE\\VYN\\QRN\\PROFILES"},
      {"qrnv8", "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\qrnv8\\GLOBAL_PROFILE",
       "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\qrnv8\\PROFILES"},
      {"QRNV8X", "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\QRNV8X\\GLOBAL_PROFILE",
       "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\QRNV8X\\PROFILES"},
      {"COPY1", "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\GLOBAL_PROFILE",
       "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\PROFILES"},
      {"", "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\\\GLOBAL_PROFILE",
       "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\\\PROFILES"},
      {"COPY1", "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\GLOBAL_PROFILE",
       "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\PROFILES", true},
      {"QRNV8", "SOFTWARE\\VYN\\QRN\\GLOBAL_PROFILE", "SOFTWARE\\VYN\\QRN\\PROFILES", true},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Longer leftovers first: the new texts must not keep their tails.
    sqloSetCopyName(std::string(128, 'Z').c_str());
    if (c.fromGlobal) {
      // Source and destination are then the same buffer, so the name must survive being copied
      // onto itself. This strcpy also leaves the Z characters behind its terminator, which the
      // call has to clear.
      strcpy(g_szCopyName, c.name.c_str());
      sqloSetCopyName(g_szCopyName);
    } else {
      sqloSetCopyName(c.name.c_str());
    }
    // Compares the whole array, not just the text up to the terminator: the bytes after the name
    // must be zero.
    std::string padded = c.name;
    padded.resize(sizeof g_szCopyName, '\0');
    EXPECT_EQ(std::string(g_szCopyName, sizeof g_szCopyName), padded);
    EXPECT_STREQ(g_szGlobalProfileKey, c.globalProfileKey);
    EXPECT_STREQ(g_szProfilesKey, c.profilesKey);
  }
  EXPECT_EQ(registryCalls(), 0u);
  EXPECT_EQ(ossTraceCount(), 0u);
}

TEST_F(CopiesTest, SetCopyNameLeavesTheInstallRootAlone) {
  setRoot("D:\\apps\\prod");
  sqloSetCopyName("COPY1");
  EXPECT_STREQ(g_szInstallPath, "D:\\apps\\prod");
}

TEST_F(CopiesTest, SetCopyNameTakes128Characters) {
  std::string name(128, 'n');
  sqloSetCopyName(name.c_str());
  EXPECT_EQ(std::string(g_szCopyName), name);
  EXPECT_EQ(std::string(g_szGlobalProfileKey),
            "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\" + name + "\\GLOBAL_PROFILE");
  // 33 characters up to the name, 128 for the name and 15 for "\GLOBAL_PROFILE".
  EXPECT_EQ(strlen(g_szGlobalProfileKey), 176u);
}

TEST_F(CopiesTest, SetCopyNameRefusesLongerNamesAndChangesNothing) {
  // A known name goes in first, so that a refusal which cleared the globals would show up as well
  // as one which stored a cut-off name.
  sqloSetCopyName("COPY1");
  // 129 is the first length past the limit.
  for (size_t length : {129u, 200u, 400u}) {
    SCOPED_TRACE(length);
    std::string name(length, 'L');
    sqloSetCopyName(name.c_str());
    EXPECT_STREQ(g_szCopyName, "COPY1");
    EXPECT_STREQ(g_szGlobalProfileKey,
                 "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\GLOBAL_PROFILE");
    EXPECT_STREQ(g_szProfilesKey, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1\\PROFILES");
  }
}

// An empty copy name is what marks the copy as unknown, so setting one makes the next lookup scan
// the registry and find COPY2, whose directory holds the root.
TEST_F(CopiesTest, EmptyNameLeavesNoCopyKnown) {
  sqloSetCopyName("COPY1");
  sqloSetCopyName("");
  setRoot("D:\\apps\\prod");
  registerCopy("COPY2", "D:\\apps");
  // Not known any more: the lookup scans again.
  char name[128] = "";
  EXPECT_EQ(sqloFindInstalledCopy(name, sizeof name), RC_OK);
  EXPECT_STREQ(name, "COPY2");
  EXPECT_GT(fakeRegistry().opens, 0u);
}

}  // namespace
