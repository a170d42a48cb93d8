/*
 * Builds the list of folders to examine, the install root first, then the entries added to PATH,
 * then those added to CLASSPATH, and reads the owner and DACL of each. A folder that does not
 * exist is judged by its nearest existing parent. Each new folder is compared with those already
 * listed, both to drop repeats and to reuse permissions already read, so the order of adding
 * decides which kind and variable a shared folder carries.
 */
#include "doctor/search_folders.h"

#include <aclapi.h>
#include <sddl.h>

#include "report/library.h"
#include "text/utf8.h"
#include "text/visible_text.h"
#include "text/wide_compare.h"

namespace {

// The folder that holds this one: "C:\" for "C:\QRN", "" above a drive's root or a share.
std::wstring parentFolder(std::wstring path) {
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  std::wstring parent = directoryOf(path);
  // A drive's root needs its backslash back, since "C:" alone is the current folder on that drive.
  // The next line gives an empty string when the path has no parent of its own, which ends the
  // climb in examine.
  if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
  return parent == path ? std::wstring() : parent;
}

// "BUILTIN\Users (S-1-5-32-545)"; the SID alone where it names no account.
std::wstring principalName(const std::string &sidText) {
  std::wstring sid(sidText.begin(), sidText.end());
  PSID binary = nullptr;
  if (!ConvertStringSidToSidW(sid.c_str(), &binary)) return sid;
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameLength = sizeof name / sizeof name[0];
  DWORD domainLength = sizeof domain / sizeof domain[0];
  SID_NAME_USE use;
  bool named =
      LookupAccountSidW(nullptr, binary, name, &nameLength, domain, &domainLength, &use) != 0;
  LocalFree(binary);
  if (!named) return sid;
  // Some accounts have no domain, such as Everyone, and are shown without a leading backslash.
  std::wstring account = domainLength > 0 ? std::wstring(domain) + L"\\" + name : name;
  return account + L" (" + sid + L")";
}

// Climbs until a folder exists: with C:\QRN present but C:\QRN\java\lib and its parent not,
// examined ends as C:\QRN and missing is true. If nothing on the way up exists, examined stays
// empty, with no grants and no error.
void examine(SearchFolder *pFolder, const std::vector<SearchFolder> &known) {
  pFolder->examined = pFolder->entry;
  while (!pFolder->examined.empty() && !isFolder(pFolder->examined)) {
    pFolder->missing = true;
    pFolder->examined = parentFolder(pFolder->examined);
  }
  if (pFolder->examined.empty()) return;
  // A missing folder's parent is often the root, read already.
  for (const SearchFolder &folder : known) {
    if (!sameText(folder.examined, pFolder->examined)) continue;
    pFolder->error = folder.error;
    pFolder->grants = folder.grants;
    pFolder->principals = folder.principals;
    return;
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The owner too: an owner may change the DACL whatever it says.
  pFolder->error = GetNamedSecurityInfoW(pFolder->examined.c_str(), SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         &owner, nullptr, &dacl, nullptr, &descriptor);
  if (pFolder->error != ERROR_SUCCESS) return;
  // owner and dacl point into descriptor, so it is freed only after the grants are worked out. A
  // null DACL, which lets everyone do everything, is passed on as null with size 0.
  bool ownerValid = owner != nullptr && IsValidSid(owner);
  pFolder->grants =
      othersWhoMayWrite(dacl, dacl == nullptr ? 0 : dacl->AclSize, ownerValid ? owner : nullptr,
                        ownerValid ? GetLengthSid(owner) : 0);
  LocalFree(descriptor);
  // principals must stay parallel to grants, as the findings look up both with the same index.
  for (const FolderGrant &grant : pFolder->grants) {
    pFolder->principals.push_back(principalName(grant.sid));
  }
}

void addFolder(SearchFolderKind kind, const std::wstring &folder, const std::wstring &archive,
               const std::string &variable, std::vector<SearchFolder> *pFolders) {
  // The first to name a folder wins: a PATH entry equal to the root stays SEARCH_ROOT, and a
  // second archive in the same folder leaves the first one's name in place.
  for (const SearchFolder &known : *pFolders) {
    if (sameText(known.entry, folder)) return;
  }
  SearchFolder added;
  added.kind = kind;
  added.entry = folder;
  added.archive = archive;
  added.variable = variable;
  examine(&added, *pFolders);
  pFolders->push_back(added);
}

void addFolders(const EnvChange &change, std::vector<SearchFolder> *pFolders) {
  for (const std::wstring &entry : entriesMarked(change, ENTRY_ADDED)) {
    if (entry.empty() || entry == L".") continue;
    // Java takes an entry that is no folder for an archive: whoever may write in its folder
    // may put another archive in its place.
    if (change.name == "CLASSPATH" && !isFolder(entry)) {
      std::wstring folder = directoryOf(entry);
      if (!folder.empty()) addFolder(SEARCH_ARCHIVE_FOLDER, folder, entry, change.name, pFolders);
      continue;
    }
    addFolder(SEARCH_ENTRY, entry, std::wstring(), change.name, pFolders);
  }
}

bool inProgramFiles(const std::wstring &root) {
  for (const wchar_t *name : {L"ProgramFiles", L"ProgramW6432"}) {
    wchar_t folder[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(name, folder, MAX_PATH);
    // The result is 0 for an unset variable and the size needed when the buffer is too small;
    // neither leaves a usable folder.
    if (length > 0 && length < MAX_PATH && folderWithin(root, folder)) return true;
  }
  return false;
}

}  // namespace

std::vector<SearchFolder> examineSearchFolders(const std::wstring &root, const EnvChange &path,
                                               const EnvChange &classPath) {
  std::vector<SearchFolder> folders;
  if (!root.empty()) addFolder(SEARCH_ROOT, root, std::wstring(), std::string(), &folders);
  addFolders(path, &folders);
  addFolders(classPath, &folders);
  // This is a fact about the root alone, copied to every folder in the list, even one that lies
  // outside the root.
  bool protectedPlace = !root.empty() && inProgramFiles(root);
  for (SearchFolder &folder : folders) folder.inProgramFiles = protectedPlace;
  return folders;
}
