// qrninfo's decision of who besides the system may write in a folder, over any DACL and owner
// bytes: it reads nothing past the sizes given, names no trusted principal, grants only the
// write rights it knows, each principal once, the owner after the others; and an ACL with no
// allow entry of any kind (plain 0, object 5, callback 9, callback-object 11) grants nothing.
//
// Input: a flags byte (bit 0: no DACL at all; bit 1: an owner), the owner's length in bytes,
// the owner's bytes, then the DACL's bytes.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "doctor/folder_access.h"
#include "fuzz_check.h"

namespace {

const char *const kTrusted[] = {"S-1-5-18", "S-1-5-32-544",
                                "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                "S-1-3-0"};

bool trusted(const std::string &sid) {
  for (const char *t : kTrusted) {
    if (sid == t) return true;
  }
  return false;
}

// Whether the ACL's entries, walked here on their own, hold an allow entry of any kind.
bool anyAllow(const std::vector<unsigned char> &acl) {
  if (acl.size() < 8) return false;
  size_t size = acl[2] | (acl[3] << 8);
  size_t count = acl[4] | (acl[5] << 8);
  if (size > acl.size()) size = acl.size();
  size_t at = 8;
  for (size_t i = 0; i < count && at + 4 <= size; ++i) {
    size_t aceSize = acl[at + 2] | (acl[at + 3] << 8);
    if (aceSize < 8 || at + aceSize > size) break;
    unsigned char type = acl[at];
    if (type == 0 || type == 5 || type == 9 || type == 11) return true;
    at += aceSize;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  bool noDacl = (data[0] & 1) != 0;
  bool hasOwner = (data[0] & 2) != 0;
  size_t ownerSize = data[1];
  if (2 + ownerSize > size) ownerSize = size - 2;
  // Each in a block of its own size, so that a read past it is an overrun.
  std::vector<unsigned char> owner(data + 2, data + 2 + ownerSize);
  std::vector<unsigned char> acl(data + 2 + ownerSize, data + size);
  // An empty DACL is still a DACL (null stands for none): it needs an address of its own.
  acl.reserve(1);
  const void *daclBytes = noDacl ? nullptr : acl.data();

  std::vector<FolderGrant> grants = grantsToOthers(daclBytes, acl.size());
  std::set<std::string> seen;
  for (const FolderGrant &grant : grants) {
    FUZZ_CHECK(grant.sid.compare(0, 2, "S-") == 0, "SID \"%s\"", grant.sid.c_str());
    FUZZ_CHECK(!trusted(grant.sid), "a trusted principal %s", grant.sid.c_str());
    FUZZ_CHECK(grant.rights != 0 && (grant.rights & ~(uint32_t)FOLDER_WRITE_RIGHTS) == 0,
               "%s: rights 0x%X", grant.sid.c_str(), grant.rights);
    FUZZ_CHECK(!grant.owner, "%s marked owner without an owner", grant.sid.c_str());
    FUZZ_CHECK(seen.insert(grant.sid).second, "%s twice", grant.sid.c_str());
    FUZZ_CHECK(!rightsText(grant.rights).empty(), "no words for 0x%X", grant.rights);
    std::wstring fix = icaclsFix(L"C:\\x", grant);
    FUZZ_CHECK(fix.find(std::wstring(grant.sid.begin(), grant.sid.end())) != std::wstring::npos,
               "the fix names no %s", grant.sid.c_str());
  }
  if (!noDacl && !anyAllow(acl)) {
    FUZZ_CHECK(grants.empty(), "%zu grants from an ACL without an allow entry", grants.size());
  }

  std::vector<FolderGrant> all =
      othersWhoMayWrite(daclBytes, acl.size(), hasOwner ? owner.data() : nullptr, owner.size());
  FUZZ_CHECK(all.size() == grants.size() || all.size() == grants.size() + 1, "%zu after %zu",
             all.size(), grants.size());
  size_t owners = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    owners += all[i].owner ? 1 : 0;
    FUZZ_CHECK(!trusted(all[i].sid), "a trusted owner %s", all[i].sid.c_str());
    if (i < grants.size()) {
      FUZZ_CHECK(all[i].sid == grants[i].sid && all[i].rights == grants[i].rights,
                 "grant %zu changed: %s", i, all[i].sid.c_str());
    } else {
      FUZZ_CHECK(all[i].owner && all[i].rights == 0, "an added grant that is no owner's");
    }
  }
  FUZZ_CHECK(owners <= 1 && (hasOwner || owners == 0), "%zu owners", owners);
  FUZZ_CHECK(!icaclsRootFix(L"C:\\r", all).empty(), "no root fix");
  return 0;
}
