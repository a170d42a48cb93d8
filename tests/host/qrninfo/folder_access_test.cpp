// Which entries of a folder's DACL let others put a file into it: DACLs built from their
// string form, one per row, as Windows would return them for a folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doctor/folder_access.h"
#include "platform/platform.h"

namespace {

const char kUsers[] = "S-1-5-32-545";
const char kAuthenticatedUsers[] = "S-1-5-11";
const char kEveryone[] = "S-1-1-0";
const char kPlainUser[] = "S-1-5-21-1004336348-1177238915-682003330-1001";
const uint32_t kAll = FOLDER_WRITE_RIGHTS;

struct Row {
  const char *what;
  const char *sddl;
  // One per principal that others may write as: SID, rights, inherited, reads.
  std::vector<FolderGrant> grants;
};

FolderGrant grant(const char *sid, uint32_t rights, bool inherited, bool reads) {
  FolderGrant g;
  g.sid = sid;
  g.rights = rights;
  g.inherited = inherited;
  g.reads = reads;
  return g;
}

FolderGrant owned(FolderGrant g) {
  g.owner = true;
  return g;
}

std::string describe(const std::vector<FolderGrant> &grants) {
  std::string text;
  for (const FolderGrant &g : grants) {
    char rights[16];
    snprintf(rights, sizeof rights, "%08X", g.rights);
    text += "[" + g.sid + " " + rights + (g.inherited ? " inherited" : "") +
            (g.reads ? " reads" : "") + (g.owner ? " owner" : "") + "]";
  }
  return text;
}

std::u16string utf16(const char *text) {
  std::u16string wide;
  for (const char *p = text; *p != 0; ++p) wide += (char16_t)*p;
  return wide;
}

std::vector<FolderGrant> decide(const char *sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD size = 0;
  std::u16string text = utf16(sddl);
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                            &descriptor, &size)) {
    ADD_FAILURE() << "not a descriptor: " << sddl;
    return {};
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  std::vector<FolderGrant> grants = grantsToOthers(dacl, dacl == nullptr ? 0 : dacl->AclSize);
  LocalFree(descriptor);
  return grants;
}

// othersWhoMayWrite over a descriptor with an owner ("O:..."), as Windows returns it for
// OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION.
std::vector<FolderGrant> decideWithOwner(const char *sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::u16string text = utf16(sddl);
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    ADD_FAILURE() << "not a descriptor: " << sddl;
    return {};
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  EXPECT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
  // A SID's length: revision, count, authority, then four bytes for each sub-authority.
  size_t ownerSize = owner == nullptr ? 0 : 8 + 4 * (size_t)((const BYTE *)owner)[1];
  std::vector<FolderGrant> grants =
      othersWhoMayWrite(dacl, dacl == nullptr ? 0 : dacl->AclSize, owner, ownerSize);
  LocalFree(descriptor);
  return grants;
}

// A folder under Program Files, as Windows sets it up.
const char kProgramFiles[] =
    "D:PAI(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
    "(A;CIIO;GA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
    "(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)"
    "(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)";

TEST(FolderAccess, WhoMayPutAFileIntoTheFolder) {
  const Row rows[] = {
      {"Program Files: nobody else", kProgramFiles, {}},
      {"system and administrators only", "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", {}},
      {"an empty DACL lets nobody in", "D:P", {}},
      {"no DACL at all lets everyone do everything",
       "D:NO_ACCESS_CONTROL",
       {grant(kEveryone, kAll, false, true)}},
      // The drive's root: users may make folders in it, and the folders they make are theirs.
      {"a drive root",
       "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;;0x4;;;AU)"
       "(A;OICIIO;SDGXGWGR;;;AU)",
       {grant(kAuthenticatedUsers, FOLDER_ADD_SUBFOLDER, false, false)}},
      {"a folder made in the drive's root: Modify, inherited",
       "D:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)"
       "(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
       {grant(kAuthenticatedUsers, FOLDER_ADD_FILE | FOLDER_ADD_SUBFOLDER | FOLDER_DELETE, true,
              true)}},
      {"Everyone, full control",
       "D:(A;OICI;FA;;;WD)(A;OICI;FA;;;SY)",
       {grant(kEveryone, kAll, false, true)}},
      {"Users, generic write",
       "D:(A;;GW;;;BU)",
       {grant(kUsers, FOLDER_ADD_FILE | FOLDER_ADD_SUBFOLDER, false, false)}},
      {"Users, generic all", "D:(A;;GA;;;BU)", {grant(kUsers, kAll, false, true)}},
      {"INTERACTIVE, add file only",
       "D:(A;;0x2;;;IU)",
       {grant("S-1-5-4", FOLDER_ADD_FILE, false, false)}},
      {"a plain user, change permissions and take ownership",
       "D:(A;;0x000C0000;;;S-1-5-21-1004336348-1177238915-682003330-1001)",
       {grant(kPlainUser, FOLDER_WRITE_DAC | FOLDER_WRITE_OWNER, false, false)}},
      {"a plain user, delete",
       "D:(A;;SD;;;S-1-5-21-1004336348-1177238915-682003330-1001)",
       {grant(kPlainUser, FOLDER_DELETE, false, false)}},
      {"read, execute and the other writes do not count",
       // write attributes, write extended attributes, read control, synchronize
       "D:(A;OICI;0x1201a9;;;BU)(A;OICI;FRFX;;;WD)",
       {}},
      // Deletes the library whatever the library's own DACL says; another goes in its place.
      {"delete child alone is a write",
       "D:(A;OICI;0x1201e9;;;BU)",
       {grant(kUsers, FOLDER_DELETE_CHILD, false, true)}},
      {"full control includes delete child",
       "D:(A;;FA;;;AU)",
       {grant(kAuthenticatedUsers, kAll, false, true)}},
      {"a deny of delete child before the grant takes it back",
       "D:(D;;0x40;;;BU)(A;;0x1201e9;;;BU)",
       {}},
      {"inherit-only entries grant nothing on the folder itself",
       "D:(A;OICIIO;FA;;;BU)(A;CIIO;GA;;;WD)",
       {}},
      {"CREATOR OWNER, TrustedInstaller, SYSTEM, Administrators",
       "D:(A;;FA;;;CO)(A;;FA;;;SY)(A;;GA;;;BA)"
       "(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)",
       {}},
      {"a deny before the grant takes it back",
       "D:(D;;0x6;;;BU)(A;;0x1301bf;;;BU)",
       {grant(kUsers, FOLDER_DELETE, false, true)}},
      {"a deny of Everyone takes it back from all", "D:(D;;FA;;;WD)(A;;FA;;;AU)", {}},
      {"a deny after the grant comes too late",
       "D:(A;;0x2;;;BU)(D;;0x2;;;BU)",
       {grant(kUsers, FOLDER_ADD_FILE, false, false)}},
      {"a deny of another principal does not count",
       "D:(D;;FA;;;AU)(A;;0x2;;;BU)",
       {grant(kUsers, FOLDER_ADD_FILE, false, false)}},
      {"two entries of one principal are one grant",
       "D:(A;;0x2;;;BU)(A;ID;0x1200a9;;;WD)(A;ID;0x4;;;BU)",
       {grant(kUsers, FOLDER_ADD_FILE | FOLDER_ADD_SUBFOLDER, true, false)}},
      {"several principals, in the order of their entries",
       "D:(A;;0x4;;;WD)(A;;FA;;;SY)(A;;0x2;;;AU)",
       {grant(kEveryone, FOLDER_ADD_SUBFOLDER, false, false),
        grant(kAuthenticatedUsers, FOLDER_ADD_FILE, false, false)}},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(describe(decide(row.sddl)), describe(row.grants)) << row.what;
  }
}

// An owner may change the DACL whatever it says: a folder that a plain user owns is one that
// user may write in, with a DACL that grants it nothing.
TEST(FolderAccess, WhoOwnsTheFolder) {
  const char kClean[] = "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
  const Row rows[] = {
      {"owned by Users, a clean DACL",
       "O:BUD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
       {owned(grant(kUsers, 0, false, false))}},
      {"owned by a plain user, a clean DACL",
       "O:S-1-5-21-1004336348-1177238915-682003330-1001D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
       "(A;OICI;0x1200a9;;;BU)",
       {owned(grant(kPlainUser, 0, false, false))}},
      {"owned by Administrators", "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", {}},
      {"owned by SYSTEM", "O:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", {}},
      {"owned by TrustedInstaller",
       "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
       "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
       {}},
      {"no owner: nobody's", "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", {}},
      {"the owner with a grant of its own: one principal, both",
       "O:S-1-5-21-1004336348-1177238915-682003330-1001D:(A;;FA;;;SY)(A;;0x2;;;WD)"
       "(A;;0x1301bf;;;S-1-5-21-1004336348-1177238915-682003330-1001)",
       {grant(kEveryone, FOLDER_ADD_FILE, false, false),
        owned(grant(kPlainUser, FOLDER_ADD_FILE | FOLDER_ADD_SUBFOLDER | FOLDER_DELETE, false,
                    true))}},
      {"the owner after the others who may write",
       "O:S-1-5-21-1004336348-1177238915-682003330-1001D:(A;;0x4;;;AU)",
       {grant(kAuthenticatedUsers, FOLDER_ADD_SUBFOLDER, false, false),
        owned(grant(kPlainUser, 0, false, false))}},
      // A deny of the owner's own SID does not take its implied rights.
      {"a deny of the owner does not count",
       "O:BUD:(D;;FA;;;BU)(A;;FA;;;SY)",
       {owned(grant(kUsers, 0, false, false))}},
      // Entries for OWNER RIGHTS take the place of the owner's implied rights.
      {"OWNER RIGHTS, read only: the owner may not change the DACL",
       "O:BUD:(A;;FA;;;SY)(A;;0x1200a9;;;OW)",
       {}},
      {"OWNER RIGHTS granted writes: a grant like any other",
       "O:BUD:(A;;FA;;;SY)(A;;0x2;;;OW)",
       {grant("S-1-3-4", FOLDER_ADD_FILE, false, false)}},
      {"OWNER RIGHTS inherit-only: the owner's implied rights stand",
       "O:BUD:(A;;FA;;;SY)(A;OICIIO;0x1200a9;;;OW)",
       {owned(grant(kUsers, 0, false, false))}},
      {"no DACL, owned by a user: Everyone, and the owner",
       "O:BUD:NO_ACCESS_CONTROL",
       {grant(kEveryone, kAll, false, true), owned(grant(kUsers, 0, false, false))}},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(describe(decideWithOwner(row.sddl)), describe(row.grants)) << row.what;
  }
  // Without an owner it decides as grantsToOthers does.
  EXPECT_EQ(describe(decideWithOwner(kClean)), "");
  EXPECT_EQ(describe(decideWithOwner(kProgramFiles)), "");
}

// An owner's SID cut short is no owner: nothing is read past the size given.
TEST(FolderAccess, ReadsNoFurtherThanTheOwnerHolds) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::u16string text = utf16("O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)");
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
  size_t whole = 8 + 4 * 5;
  EXPECT_EQ(describe(othersWhoMayWrite(dacl, dacl->AclSize, owner, whole)),
            describe({owned(grant("S-1-5-21-1-2-3-1001", 0, false, false))}));
  EXPECT_EQ(describe(othersWhoMayWrite(dacl, dacl->AclSize, owner, whole - 1)), "");
  EXPECT_EQ(describe(othersWhoMayWrite(dacl, dacl->AclSize, owner, 7)), "");
  LocalFree(descriptor);
}

// A DACL cut short or lying about its size is read no further than it holds.
TEST(FolderAccess, ReadsNoFurtherThanTheDaclHolds) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::u16string text = utf16("D:(A;;FA;;;BU)(A;;FA;;;WD)");
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  size_t whole = dacl->AclSize;
  size_t first = 8 + 4 + 4 + 16;  // the header and the first entry: Users' SID has two parts
  EXPECT_EQ(describe(grantsToOthers(dacl, whole)),
            describe({grant(kUsers, kAll, false, true), grant(kEveryone, kAll, false, true)}));
  EXPECT_EQ(describe(grantsToOthers(dacl, first)), describe({grant(kUsers, kAll, false, true)}));
  EXPECT_EQ(describe(grantsToOthers(dacl, first - 1)), "");
  EXPECT_EQ(describe(grantsToOthers(dacl, 4)), "");
  LocalFree(descriptor);
}

// The entries that the string form cannot write, laid out byte by byte: an ACL of one entry
// of the given type, whose body (after the 4-byte header) is `body`.
std::vector<unsigned char> aclOf(unsigned char type, unsigned char flags,
                                 const std::vector<unsigned char> &body) {
  size_t aceSize = 4 + body.size();
  std::vector<unsigned char> acl = {2, 0, (unsigned char)(8 + aceSize), 0, 1, 0, 0, 0};
  acl.insert(acl.end(), {type, flags, (unsigned char)aceSize, 0});
  acl.insert(acl.end(), body.begin(), body.end());
  return acl;
}

std::vector<unsigned char> bytesOf(uint32_t value) {
  return {(unsigned char)value, (unsigned char)(value >> 8), (unsigned char)(value >> 16),
          (unsigned char)(value >> 24)};
}

std::vector<unsigned char> operator+(std::vector<unsigned char> a,
                                     const std::vector<unsigned char> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// BUILTIN\Users, S-1-5-32-545.
const std::vector<unsigned char> kUsersSid = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 33, 2, 0, 0};
const std::vector<unsigned char> kGuid(16, 0xAB);

// Windows applies every kind of allow entry on a folder: the object kinds (whose object type
// no file-system object has, so that the entry applies as a plain one) and the callback kinds
// (whose condition a user may meet). Each is counted as an allow; a callback deny is not
// counted on.
TEST(FolderAccess, EveryKindOfAllowEntryGrants) {
  const uint32_t kAddFile = FOLDER_ADD_FILE;
  const std::vector<unsigned char> condition = {'a', 'r', 't', 'x', 0x00, 0x00, 0x00, 0x00};
  const struct {
    const char *what;
    std::vector<unsigned char> acl;
    std::vector<FolderGrant> grants;
  } rows[] = {
      {"allowed-object (5), no GUIDs",
       aclOf(5, 0, bytesOf(kAddFile) + bytesOf(0) + kUsersSid),
       {grant(kUsers, kAddFile, false, false)}},
      {"allowed-object (5), with its object type",
       aclOf(5, 0, bytesOf(kAddFile) + bytesOf(1) + kGuid + kUsersSid),
       {grant(kUsers, kAddFile, false, false)}},
      {"allowed-object (5), with both GUIDs, inherited",
       aclOf(5, 0x10, bytesOf(0x1301bf) + bytesOf(3) + kGuid + kGuid + kUsersSid),
       {grant(kUsers, FOLDER_ADD_FILE | FOLDER_ADD_SUBFOLDER | FOLDER_DELETE, true, true)}},
      {"allowed-callback (9), its condition after the SID",
       aclOf(9, 0, bytesOf(kAddFile) + kUsersSid + condition),
       {grant(kUsers, kAddFile, false, false)}},
      {"allowed-callback-object (11)",
       aclOf(11, 0, bytesOf(0x10000000) + bytesOf(1) + kGuid + kUsersSid + condition),
       {grant(kUsers, kAll, false, true)}},
      {"allowed-object (5), inherit-only: nothing on the folder",
       aclOf(5, 0x08, bytesOf(kAddFile) + bytesOf(0) + kUsersSid),
       {}},
      {"allowed-object (5) whose GUIDs leave no room for a SID",
       aclOf(5, 0, bytesOf(kAddFile) + bytesOf(3) + kGuid),
       {}},
      {"allowed-object (5) cut before its flags", aclOf(5, 0, bytesOf(kAddFile)), {}},
      {"a callback deny (10) is not counted on", aclOf(10, 0, bytesOf(kAddFile) + kUsersSid), {}},
      {"an audit entry (2) grants nothing", aclOf(2, 0, bytesOf(kAddFile) + kUsersSid), {}},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(describe(grantsToOthers(row.acl.data(), row.acl.size())), describe(row.grants))
        << row.what;
  }
  // A callback deny does not take back a plain allow after it either.
  std::vector<unsigned char> both = {2, 0, 0, 0, 2, 0, 0, 0};
  for (auto ace : {std::vector<unsigned char>{10, 0, 24, 0} + bytesOf(kAddFile) + kUsersSid,
                   std::vector<unsigned char>{0, 0, 24, 0} + bytesOf(kAddFile) + kUsersSid}) {
    both = both + ace;
  }
  both[2] = (unsigned char)both.size();
  EXPECT_EQ(describe(grantsToOthers(both.data(), both.size())),
            describe({grant(kUsers, kAddFile, false, false)}));
}

TEST(FolderAccess, RightsByName) {
  EXPECT_EQ(rightsText(kAll),
            "add file, add subfolder, delete, change permissions, take ownership, delete files "
            "in it");
  EXPECT_EQ(rightsText(FOLDER_DELETE_CHILD), "delete files in it");
  EXPECT_EQ(rightsText(FOLDER_ADD_SUBFOLDER), "add subfolder");
  EXPECT_EQ(rightsText(0), "");
}

// The fix takes away the principal's own entries, and no other: SYSTEM and Administrators
// keep theirs, and inheritance is copied into the folder before an inherited one goes.
TEST(FolderAccess, TheFixRemovesTheGrantOnly) {
  const struct {
    FolderGrant grant;
    const wchar_t *command;
  } rows[] = {
      {grant(kUsers, kAll, false, true),
       L"icacls \"C:\\QRN\\BIN\" /grant:r *S-1-5-32-545:(OI)(CI)RX"},
      {grant(kAuthenticatedUsers, FOLDER_ADD_SUBFOLDER, false, false),
       L"icacls \"C:\\QRN\\BIN\" /remove:g *S-1-5-11"},
      {grant(kAuthenticatedUsers, FOLDER_ADD_FILE, true, true),
       L"icacls \"C:\\QRN\\BIN\" /inheritance:d && icacls \"C:\\QRN\\BIN\" /grant:r "
       L"*S-1-5-11:(OI)(CI)RX"},
      {grant(kEveryone, FOLDER_DELETE, true, false),
       L"icacls \"C:\\QRN\\BIN\" /inheritance:d && icacls \"C:\\QRN\\BIN\" /remove:g *S-1-1-0"},
      // An owner loses the folder first, or it could put its grant back.
      {owned(grant(kPlainUser, 0, false, false)),
       L"icacls \"C:\\QRN\\BIN\" /setowner *S-1-5-32-544"},
      {owned(grant(kUsers, kAll, false, true)),
       L"icacls \"C:\\QRN\\BIN\" /setowner *S-1-5-32-544 && icacls \"C:\\QRN\\BIN\" /grant:r "
       L"*S-1-5-32-545:(OI)(CI)RX"},
      {owned(grant(kPlainUser, FOLDER_ADD_FILE, true, false)),
       L"icacls \"C:\\QRN\\BIN\" /setowner *S-1-5-32-544 && icacls \"C:\\QRN\\BIN\" "
       L"/inheritance:d && icacls \"C:\\QRN\\BIN\" /remove:g "
       L"*S-1-5-21-1004336348-1177238915-682003330-1001"},
  };
  for (const auto &row : rows) {
    EXPECT_TRUE(icaclsFix(L"C:\\QRN\\BIN", row.grant) == row.command) << row.grant.sid;
  }
}

// The root gets the package's ACL: Administrators own everything below it (an owner may
// change the DACL whatever it says), nothing is inherited, and every principal but Users
// loses its own entries on the root; Users keep read and execute.
TEST(FolderAccess, TheRootsFixIsThePackagesAcl) {
  const wchar_t kSet[] =
      L"icacls \"D:\\QRN\" /setowner *S-1-5-32-544 /T && icacls \"D:\\QRN\" /inheritance:r "
      L"/grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX";
  const struct {
    const char *what;
    std::vector<FolderGrant> grants;
    std::wstring removed;  // after the command that sets the ACL
  } rows[] = {
      {"Users only: /grant:r replaces their entries", {grant(kUsers, kAll, false, true)}, L""},
      {"inherited, or explicit: removed either way (a grant may hold both)",
       {grant(kAuthenticatedUsers, FOLDER_ADD_SUBFOLDER, true, false),
        grant(kUsers, FOLDER_ADD_FILE, true, true), grant(kPlainUser, kAll, false, true)},
       L" && icacls \"D:\\QRN\" /remove:g *S-1-5-11 "
       L"*S-1-5-21-1004336348-1177238915-682003330-1001"},
      // /setowner has taken the root from its owner; only an owner's entries are removed.
      {"an owner without entries has none to remove",
       {owned(grant(kPlainUser, 0, false, false))},
       L""},
      {"an owner with entries loses them",
       {owned(grant(kPlainUser, kAll, false, true))},
       L" && icacls \"D:\\QRN\" /remove:g *S-1-5-21-1004336348-1177238915-682003330-1001"},
  };
  for (const auto &row : rows) {
    EXPECT_TRUE(icaclsRootFix(L"D:\\QRN", row.grants) == kSet + row.removed) << row.what;
  }
}

TEST(FolderAccess, FolderWithinTheRoot) {
  const struct {
    const wchar_t *folder;
    const wchar_t *root;
    bool within;
  } rows[] = {
      {L"C:\\QRN\\COPY", L"C:\\QRN\\COPY", true},
      {L"c:\\qrn\\copy\\BIN", L"C:\\QRN\\COPY", true},
      {L"C:\\QRN\\COPY\\java", L"C:\\QRN\\COPY\\", true},
      {L"C:\\QRN\\COPY1\\BIN", L"C:\\QRN\\COPY", false},  // a sibling whose name begins so
      {L"C:\\QRN", L"C:\\QRN\\COPY", false},
      {L"C:\\QRN\\COPY", L"", false},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(folderWithin(row.folder, row.root), row.within)
        << std::string(row.folder, row.folder + wcslen(row.folder));
  }
}

}  // namespace
