#include "search_folders.h"

#include <aclapi.h>
#include <sddl.h>

#include "findings.h"
#include "findings_checks.h"
#include "library.h"
#include "utf8.h"
#include "visible_text.h"

namespace {

// The folder that holds this one: "C:\" for "C:\QRN", "" above a drive's root or a share.
std::wstring parentFolder(std::wstring path) {
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  std::wstring parent = directoryOf(path);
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
  std::wstring account = domainLength > 0 ? std::wstring(domain) + L"\\" + name : name;
  return account + L" (" + sid + L")";
}

void examine(SearchFolder *pFolder) {
  pFolder->examined = pFolder->entry;
  while (!pFolder->examined.empty() && !isFolder(pFolder->examined)) {
    pFolder->missing = true;
    pFolder->examined = parentFolder(pFolder->examined);
  }
  if (pFolder->examined.empty()) return;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  pFolder->error =
      GetNamedSecurityInfoW(pFolder->examined.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &dacl, nullptr, &descriptor);
  if (pFolder->error != ERROR_SUCCESS) return;
  pFolder->grants = grantsToOthers(dacl, dacl == nullptr ? 0 : dacl->AclSize);
  LocalFree(descriptor);
  for (const FolderGrant &grant : pFolder->grants) {
    pFolder->principals.push_back(principalName(grant.sid));
  }
}

void addFolders(const EnvChange &change, std::vector<SearchFolder> *pFolders) {
  for (const std::wstring &entry : entriesMarked(change, ENTRY_ADDED)) {
    if (entry.empty() || entry == L".") continue;
    // Java takes an entry that is no folder for an archive.
    if (change.name == "CLASSPATH" && !isFolder(entry)) continue;
    bool known = false;
    for (const SearchFolder &folder : *pFolders) known = known || sameText(folder.entry, entry);
    if (known) continue;
    SearchFolder folder;
    folder.entry = entry;
    folder.variable = change.name;
    examine(&folder);
    pFolders->push_back(folder);
  }
}

}  // namespace

std::vector<SearchFolder> examineSearchFolders(const EnvChange &path, const EnvChange &classPath) {
  std::vector<SearchFolder> folders;
  addFolders(path, &folders);
  addFolders(classPath, &folders);
  return folders;
}

const SearchFolder *othersMayCreate(const CheckFacts &facts, const std::wstring &entry) {
  for (const SearchFolder &folder : facts.searchFolders) {
    if (folder.missing && !folder.grants.empty() && sameText(folder.entry, entry)) return &folder;
  }
  return nullptr;
}

void checkSearchFolders(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const std::wstring reinstall =
      L"install the copy into a folder under Program Files, whose "
      L"permissions let only administrators change it";
  for (const SearchFolder &folder : facts.searchFolders) {
    std::wstring variable = wideFromUtf8(folder.variable);
    std::wstring loads = folder.variable == "PATH" ? L"this copy's programs load a DLL put there"
                                                   : L"Java loads a class put there";
    std::wstring wouldLoad = folder.variable == "PATH"
                                 ? L"this copy's programs would load a DLL put there"
                                 : L"Java would load a class put there";
    std::wstring entry = visibleText(folder.entry);
    std::wstring examined = visibleText(folder.examined);
    for (size_t i = 0; i < folder.grants.size(); ++i) {
      const FolderGrant &grant = folder.grants[i];
      std::wstring who = visibleText(folder.principals[i]);
      std::wstring rights = wideFromUtf8(rightsText(grant.rights));
      std::wstring inherited = grant.inherited ? L" (inherited from the folder above)" : L"";
      Finding *finding = nullptr;
      if (folder.missing) {
        finding =
            &addFinding(pFindings, "SEARCH_PATH_WRITABLE", SEVERITY_WARNING,
                        L"a folder that the load puts on " + variable +
                            L" does not exist, and others may create it: " + wouldLoad,
                        L"missing " + variable + L" entry " + entry + L"; in " + examined + L", " +
                            who + L" may " + rights + inherited,
                        L"create the folder " + entry +
                            L" as an administrator, then run qrninfo --check again to see who may "
                            L"write in it; or " +
                            reinstall);
      } else {
        finding = &addFinding(
            pFindings, "SEARCH_PATH_WRITABLE", SEVERITY_WARNING,
            L"others may write in a folder that the load puts on " + variable + L": " + loads,
            variable + L" entry " + entry + L"; " + who + L" may " + rights + inherited,
            L"take the grant away, leaving every other entry as it is: " +
                icaclsFix(folder.examined, grant) + L"; then check with icacls \"" + examined +
                L"\" that no entry marked (I), inherited, still lets " + who +
                L" write there; or " + reinstall);
        finding->command = icaclsFix(folder.examined, grant);
      }
      finding->path = folder.entry;
      finding->variable = variable;
      finding->store = FINDING_STORE_LOAD;
    }
  }
}
