// Security descriptors from their string form: the subset that tests write. An owner
// ("O:sid", first) and a DACL of entries (type;flags;rights;;;sid): types A and D, flags OI CI NP
// IO ID, rights as 0x... or as the file and generic codes, SIDs as S-1-... or the common two-letter
// aliases. The descriptor is one LocalAlloc block, freed with LocalFree.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_win32.h"

namespace {

// Parses a descriptor string into byte vectors and packs them into one block: this header, then
// the DACL, then the owner's SID. The header holds offsets, and the two Get calls turn them into
// pointers into the block, so these live only until the block is passed to LocalFree and are not
// freed by themselves. Parsing ends before the block is allocated, so malformed text leaves
// nothing to release.
struct Descriptor {
  BOOL daclPresent;
  DWORD daclOffset;   // from the block's start; 0: no DACL (none at all)
  DWORD ownerOffset;  // from the block's start; 0: no owner
};

struct Code {
  const char *code;
  DWORD value;
};

// Kept apart from the rights and the aliases because codes repeat between the tables: "WD" is a
// right in the third field of an entry and a SID in the sixth.
const Code kAceFlags[] = {{"OI", 0x01}, {"CI", 0x02}, {"NP", 0x04}, {"IO", 0x08}, {"ID", 0x10}};
const Code kRights[] = {{"GA", 0x10000000}, {"GR", 0x80000000}, {"GW", 0x40000000},
                        {"GX", 0x20000000}, {"FA", 0x001F01FF}, {"FR", 0x00120089},
                        {"FW", 0x00120116}, {"FX", 0x001200A0}, {"SD", 0x00010000},
                        {"RC", 0x00020000}, {"WD", 0x00040000}, {"WO", 0x00080000}};
const struct {
  const char *alias;
  const char *sid;
} kAliases[] = {{"SY", "S-1-5-18"},     {"BA", "S-1-5-32-544"}, {"BU", "S-1-5-32-545"},
                {"PU", "S-1-5-32-547"}, {"WD", "S-1-1-0"},      {"AU", "S-1-5-11"},
                {"IU", "S-1-5-4"},      {"CO", "S-1-3-0"},      {"OW", "S-1-3-4"},
                {"AC", "S-1-15-2-1"}};

// Two-letter codes, one after another.
bool codes(const std::string &text, const Code *table, size_t n, DWORD *pValue) {
  *pValue = 0;
  // Empty text passes and yields 0, so an entry may leave its flags or rights blank.
  if (text.size() % 2 != 0) return false;
  for (size_t at = 0; at < text.size(); at += 2) {
    bool known = false;
    for (size_t i = 0; i < n && !known; ++i) {
      // Compared at even positions only, and the values are combined: "OICI" gives 0x01 | 0x02 =
      // 0x03.
      if (text.compare(at, 2, table[i].code) == 0) {
        *pValue |= table[i].value;
        known = true;
      }
    }
    if (!known) return false;
  }
  return true;
}

bool rightsOf(const std::string &text, DWORD *pMask) {
  // A bare "0x" has no digits; it goes on to the code table and is refused there.
  if (text.compare(0, 2, "0x") == 0 && text.size() > 2) {
    char *end = nullptr;
    *pMask = (DWORD)strtoul(text.c_str() + 2, &end, 16);
    // The whole rest must be hexadecimal: "0x1F" gives 31, while "0x1G" stops at the G and fails.
    return *end == '\0';
  }
  return codes(text, kRights, sizeof kRights / sizeof kRights[0], pMask);
}

// The SID's bytes: revision, count, authority (6 bytes, big-endian), sub-authorities.
bool sidBytes(std::string text, std::vector<BYTE> *pBytes) {
  for (const auto &alias : kAliases) {
    if (text == alias.alias) text = alias.sid;
  }
  if (text.compare(0, 4, "S-1-") != 0) return false;
  std::vector<unsigned long long> parts;
  size_t at = 4;
  // Less than or equal, so that a closing dash leads to one more round, finds an empty part and is
  // refused.
  while (at <= text.size()) {
    size_t end = text.find('-', at);
    if (end == std::string::npos) end = text.size();
    if (end == at) return false;
    parts.push_back(strtoull(text.substr(at, end - at).c_str(), nullptr, 10));
    at = end + 1;
  }
  // The first part is the authority, which leaves room for at most 15 sub-authorities.
  if (parts.empty() || parts.size() > 16) return false;
  pBytes->assign({1, (BYTE)(parts.size() - 1)});
  // The authority goes highest byte first and the sub-authorities lowest byte first. S-1-5-32-544
  // gives 1, 2, then 0 0 0 0 0 5, then 32 0 0 0, then 0x20 0x02 0 0: 16 bytes.
  for (int shift = 40; shift >= 0; shift -= 8) pBytes->push_back((BYTE)(parts[0] >> shift));
  for (size_t i = 1; i < parts.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) pBytes->push_back((BYTE)(parts[i] >> shift));
  }
  return true;
}

// Overwrites two bytes already in the vector, low byte first; the caller must have made room for
// them.
void put16(std::vector<BYTE> *pOut, size_t at, size_t value) {
  (*pOut)[at] = (BYTE)value;
  (*pOut)[at + 1] = (BYTE)(value >> 8);
}

// One entry, "type;flags;rights;;;sid", at the end of *pAcl.
bool appendAce(const std::string &text, std::vector<BYTE> *pAcl) {
  std::vector<std::string> fields;
  size_t at = 0;
  // Empty fields are kept, so "A;;GA;;;SY" splits into exactly six.
  for (;;) {
    size_t end = text.find(';', at);
    fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (fields.size() != 6 || !fields[3].empty() || !fields[4].empty()) return false;
  // 0xFF marks a type that is neither allow nor deny and is refused below.
  BYTE type = fields[0] == "A" ? 0 : fields[0] == "D" ? 1 : 0xFF;
  DWORD flags = 0;
  DWORD mask = 0;
  std::vector<BYTE> sid;
  // Everything is parsed before *pAcl is touched, so a refused entry adds no bytes.
  if (type == 0xFF ||
      !codes(fields[1], kAceFlags, sizeof kAceFlags / sizeof kAceFlags[0], &flags) ||
      !rightsOf(fields[2], &mask) || !sidBytes(fields[5], &sid)) {
    return false;
  }
  size_t start = pAcl->size();
  pAcl->insert(pAcl->end(), {type, (BYTE)flags, 0, 0});
  for (int shift = 0; shift < 32; shift += 8) pAcl->push_back((BYTE)(mask >> shift));
  pAcl->insert(pAcl->end(), sid.begin(), sid.end());
  // The size depends on the SID, so it is filled in last. For "A;;GA;;;SY" it is 4 bytes of
  // header, 4 of mask and 12 of SID: 20.
  put16(pAcl, start + 2, pAcl->size() - start);
  return true;
}

}  // namespace

extern "C" BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(
    LPCWSTR StringSecurityDescriptor, DWORD StringSDRevision,
    PSECURITY_DESCRIPTOR *SecurityDescriptor, DWORD *SecurityDescriptorSize) {
  std::string text;
  // Null text gives an empty string, which fails the "D:" test below.
  for (LPCWSTR p = StringSecurityDescriptor; p != nullptr && *p != 0; ++p) {
    if (*p > 0x7F)
      text += '?';
    else
      text += (char)*p;
  }
  std::vector<BYTE> owner;
  if (text.compare(0, 2, "O:") == 0) {
    size_t dacl = text.find("D:");
    if (dacl == std::string::npos || !sidBytes(text.substr(2, dacl - 2), &owner)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // With the owner cut off, the text starts at "D:" whether or not there was one, and the fixed
    // positions below hold.
    text.erase(0, dacl);
  }
  if (StringSDRevision != SDDL_REVISION_1 || SecurityDescriptor == nullptr ||
      text.compare(0, 2, "D:") != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Eight bytes for the ACL header, filled in once the entries and their number are known.
  std::vector<BYTE> acl(8, 0);
  // No DACL at all is not the same as an empty one: "D:" alone gives a DACL with no entries, which
  // on Windows grants nothing, while a missing DACL grants everyone full access.
  bool none = text == "D:NO_ACCESS_CONTROL";
  size_t at = text.find('(');
  // The DACL's own flags (P, AI, ...) stand between "D:" and the first entry.
  if (!none && text.find_first_not_of("PAIR", 2) < at) at = std::string::npos;
  unsigned count = 0;
  while (!none && at != std::string::npos && at < text.size()) {
    size_t end = text.find(')', at);
    // Each entry must follow the last one directly, so stray text between or after entries is
    // refused.
    if (text[at] != '(' || end == std::string::npos ||
        !appendAce(text.substr(at + 1, end - at - 1), &acl)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ++count;
    at = end + 1;
  }
  // Without entries, only the flag letters may follow "D:". A bad letter before the first entry
  // also ends here, since at was set to npos for it.
  if (!none && at == std::string::npos && text.find_first_not_of("PAIR", 2) != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  acl[0] = 2;  // ACL_REVISION
  put16(&acl, 2, acl.size());
  put16(&acl, 4, count);

  size_t daclSize = none ? 0 : acl.size();
  // For "O:BAD:(A;;GA;;;SY)" the header takes 12 bytes, the DACL 8 + 20 = 28 and the owner 16, so
  // the size is 56 and the owner starts at 40.
  size_t size = sizeof(Descriptor) + daclSize + owner.size();
  BYTE *block = (BYTE *)LocalAlloc(LPTR, size);
  // The caller's pointer is left unchanged on failure.
  if (block == nullptr) return FALSE;
  Descriptor descriptor = {TRUE, none ? 0 : (DWORD)sizeof(Descriptor),
                           owner.empty() ? 0 : (DWORD)(sizeof(Descriptor) + daclSize)};
  memcpy(block, &descriptor, sizeof descriptor);
  if (!none) memcpy(block + sizeof descriptor, acl.data(), acl.size());
  if (!owner.empty()) memcpy(block + sizeof descriptor + daclSize, owner.data(), owner.size());
  *SecurityDescriptor = block;
  if (SecurityDescriptorSize != nullptr) *SecurityDescriptorSize = (DWORD)size;
  return TRUE;
}

extern "C" BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                          LPBOOL lpbDaclPresent, PACL *pDacl,
                                          LPBOOL lpbDaclDefaulted) {
  // The defaulted flag is optional here, whereas GetSecurityDescriptorOwner insists on its own.
  if (pSecurityDescriptor == nullptr || lpbDaclPresent == nullptr || pDacl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Descriptor descriptor;
  // Offset 0 is the header itself and so can stand for "none": the DACL is then reported as
  // present with a null pointer.
  memcpy(&descriptor, pSecurityDescriptor, sizeof descriptor);
  *lpbDaclPresent = descriptor.daclPresent;
  *pDacl = descriptor.daclOffset == 0 ? nullptr
                                      : (PACL)((BYTE *)pSecurityDescriptor + descriptor.daclOffset);
  if (lpbDaclDefaulted != nullptr) *lpbDaclDefaulted = FALSE;
  return TRUE;
}

extern "C" BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID *pOwner,
                                           LPBOOL lpbOwnerDefaulted) {
  if (pSecurityDescriptor == nullptr || pOwner == nullptr || lpbOwnerDefaulted == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A descriptor without an owner is no failure: the call succeeds and hands back a null owner, so
  // the caller has to test the pointer as well.
  Descriptor descriptor;
  memcpy(&descriptor, pSecurityDescriptor, sizeof descriptor);
  *pOwner = descriptor.ownerOffset == 0
                ? nullptr
                : (PSID)((BYTE *)pSecurityDescriptor + descriptor.ownerOffset);
  *lpbOwnerDefaulted = FALSE;
  return TRUE;
}
