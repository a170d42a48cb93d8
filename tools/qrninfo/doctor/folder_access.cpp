#include "doctor/folder_access.h"

#include <stdio.h>
#include <string.h>
#include <wctype.h>

namespace {

// The layout of an ACL and its entries, as the system lays them out.
const size_t kAclHeaderSize = 8;  // revision, pad, size, entry count, pad
const size_t kAceHeaderSize = 4;  // type, flags, size
const unsigned char kAccessAllowed = 0x00;
const unsigned char kAccessDenied = 0x01;
const unsigned char kAccessAllowedObject = 0x05;
const unsigned char kAccessAllowedCallback = 0x09;
const unsigned char kAccessAllowedCallbackObject = 0x0B;
// An object entry's flags say which of its two GUIDs come before its SID.
const uint32_t kObjectTypePresent = 0x1;
const uint32_t kInheritedObjectTypePresent = 0x2;
const size_t kGuidSize = 16;
const unsigned char kInheritOnly = 0x08;
const unsigned char kInheritedAce = 0x10;

const uint32_t kGenericAll = 0x10000000;
const uint32_t kGenericWrite = 0x40000000;
const uint32_t kGenericRead = 0x80000000;
const uint32_t kGenericExecute = 0x20000000;
const uint32_t kReadData = 0x00000001;  // FILE_LIST_DIRECTORY on a folder
const uint32_t kExecute = 0x00000020;   // FILE_TRAVERSE

const char kEveryone[] = "S-1-1-0";
const char kCreatorOwner[] = "S-1-3-0";
const char *const kTrusted[] = {
    "S-1-5-18",                                                        // SYSTEM
    "S-1-5-32-544",                                                    // Administrators
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
    kCreatorOwner,  // stands for whoever creates a file, on what it creates
};
// OWNER RIGHTS: entries for it take the place of an owner's implied rights.
const char kOwnerRights[] = "S-1-3-4";

uint16_t word(const unsigned char *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

uint32_t dword(const unsigned char *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The string form of the SID at p, or "" when it does not fit in n bytes.
std::string sidText(const unsigned char *p, size_t n) {
  if (n < 8 || n < 8 + 4 * (size_t)p[1]) return std::string();
  uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | p[i];
  char part[32];
  snprintf(part, sizeof part, "S-%u-%llu", (unsigned)p[0], (unsigned long long)authority);
  std::string text = part;
  for (size_t i = 0; i < p[1]; ++i) {
    snprintf(part, sizeof part, "-%lu", (unsigned long)dword(p + 8 + 4 * i));
    text += part;
  }
  return text;
}

bool isTrusted(const std::string &sid) {
  for (const char *trusted : kTrusted) {
    if (sid == trusted) return true;
  }
  return false;
}

// Generic rights stand for the specific ones they map to on a file-system folder.
uint32_t writeRightsOf(uint32_t mask) {
  uint32_t rights = mask & FOLDER_WRITE_RIGHTS;
  if (mask & kGenericAll) rights |= FOLDER_WRITE_RIGHTS;
  if (mask & kGenericWrite) rights |= FOLDER_ADD_FILE | FOLDER_ADD_SUBFOLDER;
  return rights;
}

bool readsWith(uint32_t mask) {
  return (mask & (kGenericAll | kGenericRead | kGenericExecute | kReadData | kExecute)) != 0;
}

struct Denial {
  std::string sid;
  uint32_t rights;
};

struct Ace {
  unsigned char type;  // kAccessAllowed (for every kind of allow) or kAccessDenied
  unsigned char flags;
  uint32_t mask;
  std::string sid;
};

// Each allow and deny entry of the DACL that applies to the folder itself (not inherit-only),
// in order, reading no further than `size` and the ACL's own size.
template <typename Visit>
void forEachAce(const void *dacl, size_t size, Visit visit) {
  const unsigned char *acl = (const unsigned char *)dacl;
  if (size < kAclHeaderSize) return;
  size_t aclSize = word(acl + 2) < size ? word(acl + 2) : size;
  unsigned count = word(acl + 4);
  size_t at = kAclHeaderSize;
  for (unsigned i = 0; i < count && at + kAceHeaderSize <= aclSize; ++i) {
    const unsigned char *entry = acl + at;
    size_t aceSize = word(entry + 2);
    if (aceSize < kAceHeaderSize + 4 || at + aceSize > aclSize) break;
    at += aceSize;
    Ace ace = {entry[0], entry[1], 0, std::string()};
    if ((ace.flags & kInheritOnly) != 0) continue;
    // Where the SID begins: after the mask, and in an object entry after its flags and GUIDs.
    size_t sidAt = 8;
    if (ace.type == kAccessAllowedObject || ace.type == kAccessAllowedCallbackObject) {
      if (aceSize < 12) continue;
      uint32_t objectFlags = dword(entry + 8);
      sidAt = 12 + ((objectFlags & kObjectTypePresent) != 0 ? kGuidSize : 0) +
              ((objectFlags & kInheritedObjectTypePresent) != 0 ? kGuidSize : 0);
      if (sidAt >= aceSize) continue;
      ace.type = kAccessAllowed;
    } else if (ace.type == kAccessAllowedCallback) {
      ace.type = kAccessAllowed;
    } else if (ace.type != kAccessAllowed && ace.type != kAccessDenied) {
      continue;
    }
    ace.mask = dword(entry + 4);
    // A callback entry's condition follows its SID, which the SID's own length bounds.
    ace.sid = sidText(entry + sidAt, aceSize - sidAt);
    if (!ace.sid.empty()) visit(ace);
  }
}

}  // namespace

std::vector<FolderGrant> grantsToOthers(const void *dacl, size_t size) {
  std::vector<FolderGrant> grants;
  if (dacl == nullptr) {
    FolderGrant everyone;
    everyone.sid = kEveryone;
    everyone.rights = FOLDER_WRITE_RIGHTS;
    everyone.reads = true;
    grants.push_back(everyone);
    return grants;
  }
  std::vector<Denial> denials;
  forEachAce(dacl, size, [&](const Ace &ace) {
    if (ace.type == kAccessDenied) {
      denials.push_back({ace.sid, writeRightsOf(ace.mask)});
      return;
    }
    uint32_t rights = writeRightsOf(ace.mask);
    for (const Denial &denial : denials) {
      if (denial.sid == ace.sid || denial.sid == kEveryone) rights &= ~denial.rights;
    }
    if (rights == 0 || isTrusted(ace.sid)) return;
    FolderGrant *grant = nullptr;
    for (FolderGrant &known : grants) grant = known.sid == ace.sid ? &known : grant;
    if (grant == nullptr) {
      grants.push_back(FolderGrant());
      grant = &grants.back();
      grant->sid = ace.sid;
    }
    grant->rights |= rights;
    grant->inherited = grant->inherited || (ace.flags & kInheritedAce) != 0;
    grant->reads = grant->reads || readsWith(ace.mask);
  });
  return grants;
}

std::vector<FolderGrant> othersWhoMayWrite(const void *dacl, size_t daclSize, const void *owner,
                                           size_t ownerSize) {
  std::vector<FolderGrant> grants = grantsToOthers(dacl, daclSize);
  if (owner == nullptr) return grants;
  std::string sid = sidText((const unsigned char *)owner, ownerSize);
  if (sid.empty()) return grants;
  // An owner may change the DACL: the trusted may own a folder that the load searches;
  // CREATOR OWNER stands for no one on the folder itself.
  if (isTrusted(sid) && sid != kCreatorOwner) return grants;
  bool ownerRights = false;
  if (dacl != nullptr) {
    forEachAce(dacl, daclSize,
               [&](const Ace &ace) { ownerRights = ownerRights || ace.sid == kOwnerRights; });
  }
  if (ownerRights) return grants;
  for (FolderGrant &grant : grants) {
    if (grant.sid != sid) continue;
    grant.owner = true;
    return grants;
  }
  FolderGrant owned;
  owned.sid = sid;
  owned.owner = true;
  grants.push_back(owned);
  return grants;
}

std::string rightsText(uint32_t rights) {
  const struct {
    uint32_t right;
    const char *name;
  } names[] = {{FOLDER_ADD_FILE, "add file"},
               {FOLDER_ADD_SUBFOLDER, "add subfolder"},
               {FOLDER_DELETE, "delete"},
               {FOLDER_WRITE_DAC, "change permissions"},
               {FOLDER_WRITE_OWNER, "take ownership"},
               {FOLDER_DELETE_CHILD, "delete files in it"}};
  std::string text;
  for (const auto &name : names) {
    if ((rights & name.right) == 0) continue;
    if (!text.empty()) text += ", ";
    text += name.name;
  }
  return text;
}

std::wstring icaclsFix(const std::wstring &folder, const FolderGrant &grant) {
  std::wstring sid(grant.sid.begin(), grant.sid.end());
  std::wstring quoted = L"\"" + folder + L"\"";
  std::wstring owner = L"icacls " + quoted + L" /setowner *S-1-5-32-544";
  if (grant.rights == 0) return owner;
  // /grant:r replaces the principal's own entries only; /remove:g takes them away.
  std::wstring command = grant.reads ? L"icacls " + quoted + L" /grant:r *" + sid + L":(OI)(CI)RX"
                                     : L"icacls " + quoted + L" /remove:g *" + sid;
  if (grant.inherited) command = L"icacls " + quoted + L" /inheritance:d && " + command;
  if (grant.owner) command = owner + L" && " + command;
  return command;
}

std::wstring icaclsRootFix(const std::wstring &root, const std::vector<FolderGrant> &grants,
                           bool below) {
  std::wstring quoted = L"\"" + root + L"\"";
  std::wstring command = L"icacls " + quoted + L" /setowner *S-1-5-32-544 /T && icacls " + quoted +
                         L" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F "
                         L"*S-1-5-32-545:(OI)(CI)RX";
  // /inheritance:r drops the inherited entries and /grant:r replaces Users' own; an entry of
  // the root's own for anyone else stays until it is removed (a grant may hold both kinds).
  std::wstring removed;
  for (const FolderGrant &grant : grants) {
    // An owner without entries has nothing to remove: /setowner has taken the root from it.
    if (grant.sid == "S-1-5-32-545" || grant.rights == 0) continue;
    removed += L" *" + std::wstring(grant.sid.begin(), grant.sid.end());
  }
  if (!removed.empty()) {
    command += L" && icacls " + quoted + L" /remove:g" + removed + (below ? L" /T" : L"");
  }
  return command;
}

bool folderWithin(const std::wstring &folder, const std::wstring &root) {
  std::wstring base = root;
  while (!base.empty() && base.back() == L'\\') base.pop_back();
  if (base.empty() || folder.size() < base.size()) return false;
  for (size_t i = 0; i < base.size(); ++i) {
    if (towupper(folder[i]) != towupper(base[i])) return false;
  }
  return folder.size() == base.size() || folder[base.size()] == L'\\';
}
