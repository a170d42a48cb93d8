/*
 * Finds who else may write in the folders that a load adds to PATH and CLASSPATH, and turns each
 * such right into a finding with a command that removes it. examineSearchFolders collects the
 * folders, root first, and reads each one's owner and DACL through examine; a missing folder is
 * judged by its nearest existing parent. checkSearchFolders and the createFolder functions later
 * work from that list in CheckFacts without reading permissions again. Text meant for a person
 * passes through visibleText, while the command stored in a finding stays raw.
 */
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
  // A bare "C:" would mean the current folder on that drive, so the backslash is put back for a
  // drive's root.
  std::wstring parent = directoryOf(path);
  if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
  // A parent equal to the path would keep the loop in examine from ending, so it is given as
  // empty.
  return parent == path ? std::wstring() : parent;
}

// "BUILTIN\Users (S-1-5-32-545)"; the SID alone where it names no account.
std::wstring principalName(const std::string &sidText) {
  // A SID in text form is plain ASCII, so widening it byte by byte is enough.
  std::wstring sid(sidText.begin(), sidText.end());
  PSID binary = nullptr;
  if (!ConvertStringSidToSidW(sid.c_str(), &binary)) return sid;
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameLength = sizeof name / sizeof name[0];
  DWORD domainLength = sizeof domain / sizeof domain[0];
  SID_NAME_USE use;
  // Both buffers hold 256 characters; if the lookup fails for whatever reason, the caller still
  // gets the SID.
  bool named =
      LookupAccountSidW(nullptr, binary, name, &nameLength, domain, &domainLength, &use) != 0;
  LocalFree(binary);
  if (!named) return sid;
  std::wstring account = domainLength > 0 ? std::wstring(domain) + L"\\" + name : name;
  return account + L" (" + sid + L")";
}

// Climbs from the entry to the first folder that exists, then reads who may write there. With
// C:\QRN\FUNCTION missing, examined becomes C:\QRN and missing is set, so the grants are those of
// the place where the folder could be created. If no parent exists either, examined ends up empty
// and there are no grants.
void examine(SearchFolder *pFolder, const std::vector<SearchFolder> &known) {
  pFolder->examined = pFolder->entry;
  while (!pFolder->examined.empty() && !isFolder(pFolder->examined)) {
    pFolder->missing = true;
    pFolder->examined = parentFolder(pFolder->examined);
  }
  if (pFolder->examined.empty()) return;
  // A missing folder's parent is often the root, read already.
  for (const SearchFolder &folder : known) {
    // The results are copied whole, error included, so a folder that could not be read is not
    // tried again.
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
  // With an error the grants stay empty, so checkSearchFolders reports nothing for this folder.
  if (pFolder->error != ERROR_SUCCESS) return;
  bool ownerValid = owner != nullptr && IsValidSid(owner);
  // A null DACL is passed on with size 0. It differs from an empty one: Windows lets everyone in
  // through a null DACL and nobody through an empty one.
  pFolder->grants =
      othersWhoMayWrite(dacl, dacl == nullptr ? 0 : dacl->AclSize, ownerValid ? owner : nullptr,
                        ownerValid ? GetLengthSid(owner) : 0);
  // owner and dacl point into the descriptor, so it is freed only after othersWhoMayWrite has used
  // them.
  LocalFree(descriptor);
  // Keeps principals in step with grants: checkSearchFolders reads both with the same index.
  for (const FolderGrant &grant : pFolder->grants) {
    pFolder->principals.push_back(principalName(grant.sid));
  }
}

void addFolder(SearchFolderKind kind, const std::wstring &folder, const std::wstring &archive,
               const std::string &variable, std::vector<SearchFolder> *pFolders) {
  for (const SearchFolder &known : *pFolders) {
    // The first mention wins and keeps its kind, archive and variable. A root that is also on PATH
    // therefore stays SEARCH_ROOT, and a second archive in the same folder adds nothing.
    if (sameText(known.entry, folder)) return;
  }
  SearchFolder added;
  added.kind = kind;
  added.entry = folder;
  added.archive = archive;
  added.variable = variable;
  // Examined before it is appended, so the list searched for known results holds only earlier
  // folders.
  examine(&added, *pFolders);
  pFolders->push_back(added);
}

void addFolders(const EnvChange &change, std::vector<SearchFolder> *pFolders) {
  for (const std::wstring &entry : entriesMarked(change, ENTRY_ADDED)) {
    if (entry.empty() || entry == L".") continue;
    // Java takes an entry that is no folder for an archive: whoever may write in its folder
    // may put another archive in its place.
    if (change.name == "CLASSPATH" && !isFolder(entry)) {
      // An entry C:\QRN\java\a.jar leads to C:\QRN\java, with the entry itself kept as the
      // archive. A CLASSPATH folder that does not exist takes this way too, since it is no folder
      // either.
      std::wstring folder = directoryOf(entry);
      if (!folder.empty()) addFolder(SEARCH_ARCHIVE_FOLDER, folder, entry, change.name, pFolders);
      continue;
    }
    addFolder(SEARCH_ENTRY, entry, std::wstring(), change.name, pFolders);
  }
}

bool inProgramFiles(const std::wstring &root) {
  // In a 32-bit process ProgramFiles names the x86 folder and ProgramW6432 the 64-bit one, so both
  // are tried.
  for (const wchar_t *name : {L"ProgramFiles", L"ProgramW6432"}) {
    wchar_t folder[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(name, folder, MAX_PATH);
    // 0 means the variable is not set; MAX_PATH or more means the value did not fit and the buffer
    // cannot be used.
    if (length > 0 && length < MAX_PATH && folderWithin(root, folder)) return true;
  }
  return false;
}

// The install root as examined, where others may write in it.
const SearchFolder *openRoot(const CheckFacts &facts) {
  for (const SearchFolder &folder : facts.searchFolders) {
    // A missing root is passed over because its grants belong to a parent folder. The pointer
    // returned leads into facts.searchFolders and holds only while that list is unchanged.
    if (folder.kind == SEARCH_ROOT && !folder.missing && !folder.grants.empty()) return &folder;
  }
  return nullptr;
}

const wchar_t kAsAdministrator[] =
    L"in a command prompt (cmd.exe) run as administrator (not in PowerShell, where && and "
    L"(OI)(CI) do not work as typed): ";

std::wstring rootProtection(const SearchFolder &root) {
  return L"protect the whole install root as the package does, " + std::wstring(kAsAdministrator) +
         visibleText(icaclsRootFix(root.examined, root.grants));
}

}  // namespace

std::vector<SearchFolder> examineSearchFolders(const std::wstring &root, const EnvChange &path,
                                               const EnvChange &classPath) {
  std::vector<SearchFolder> folders;
  // The root goes first, so that missing folders below it can reuse its permissions and a later
  // PATH entry for it is dropped as a duplicate.
  if (!root.empty()) addFolder(SEARCH_ROOT, root, std::wstring(), std::string(), &folders);
  addFolders(path, &folders);
  addFolders(classPath, &folders);
  bool protectedPlace = !root.empty() && inProgramFiles(root);
  // This describes the root, not the single folder: every folder gets the same value, which
  // decides whether checkSearchFolders suggests a reinstall.
  for (SearchFolder &folder : folders) folder.inProgramFiles = protectedPlace;
  return folders;
}

std::wstring createFolderCommand(const CheckFacts &facts, const std::wstring &folder) {
  std::wstring command = L"mkdir \"" + folder + L"\"";
  const SearchFolder *root = openRoot(facts);
  if (root != nullptr && folderWithin(folder, root->examined)) {
    // The protection comes first so that the new folder is created under the corrected
    // permissions, and && skips mkdir if that step fails. For C:\QRN\FUNCTION under an open
    // C:\QRN, the result is the root's icacls fix, then && mkdir "C:\QRN\FUNCTION".
    command = icaclsRootFix(root->examined, root->grants) + L" && " + command;
  }
  return command;
}

std::wstring createFolderFix(const CheckFacts &facts, const std::wstring &folder) {
  std::wstring fix = L"create the folder " + visibleText(folder) + L" " +
                     std::wstring(kAsAdministrator) +
                     visibleText(createFolderCommand(facts, folder));
  // The same condition as in createFolderCommand, so the note appears exactly when the command
  // begins with the root's protection.
  if (openRoot(facts) != nullptr && folderWithin(folder, openRoot(facts)->examined)) {
    fix += L" (the root's protection first: others may write in it)";
  }
  fix +=
      L"; a folder that a user without administrator rights creates is that user's, who may "
      L"let anyone write in it";
  // The package lays out BIN and creates FUNCTION under the root's protected permissions.
  if (!facts.root.empty() &&
      (sameText(folder, facts.root + L"\\BIN") || sameText(folder, facts.root + L"\\FUNCTION"))) {
    fix +=
        L"; for a copy installed with its package, a repair of the package creates it under "
        L"the package's protected permissions";
  }
  return fix;
}

const SearchFolder *othersMayCreate(const CheckFacts &facts, const std::wstring &entry) {
  for (const SearchFolder &folder : facts.searchFolders) {
    // For a missing folder the grants are those of its nearest existing parent, so having some
    // means that others may create it. The result points into facts.searchFolders.
    if (folder.missing && !folder.grants.empty() && sameText(folder.entry, entry)) return &folder;
  }
  return nullptr;
}

// Adds a finding for each grant of each folder; folders without grants add none. The branches run
// from the widest remedy to the narrowest: protect the root, create the missing folder, protect
// the root for a grant inherited from it, change the owner, take away a single grant. Their order
// matters, since a later branch relies on the earlier cases being gone.
void checkSearchFolders(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const SearchFolder *root = openRoot(facts);
  for (const SearchFolder &folder : facts.searchFolders) {
    // Left empty when the root already lies under Program Files, where the advice would be
    // pointless.
    const std::wstring reinstall =
        folder.inProgramFiles ? std::wstring()
                              : L"; or install the copy into a folder under Program Files, whose "
                                L"permissions let only administrators change it";
    std::wstring variable = wideFromUtf8(folder.variable);
    std::wstring loads = folder.variable == "PATH" ? L"this copy's programs load a DLL put there"
                                                   : L"Java loads a class put there";
    std::wstring wouldLoad = folder.variable == "PATH"
                                 ? L"this copy's programs would load a DLL put there"
                                 : L"Java would load a class put there";
    std::wstring entry = visibleText(folder.entry);
    std::wstring examined = visibleText(folder.examined);
    std::wstring what =
        folder.kind == SEARCH_ARCHIVE_FOLDER
            ? L"folder of the " + variable + L" entry " + visibleText(folder.archive)
            : variable + L" entry " + entry;
    for (size_t i = 0; i < folder.grants.size(); ++i) {
      const FolderGrant &grant = folder.grants[i];
      std::wstring who = visibleText(folder.principals[i]);
      std::wstring rights = wideFromUtf8(rightsText(grant.rights));
      std::wstring inherited = grant.inherited ? L" (inherited from the folder above)" : L"";
      // What the principal may do: its grant, its ownership, or both.
      std::wstring may = grant.rights == 0 ? who : who + L" may " + rights + inherited;
      if (grant.owner) {
        may += grant.rights == 0 ? L" owns the folder, and an owner may change its permissions"
                                 : L"; it owns the folder too, and an owner may change its "
                                   L"permissions";
      }
      Finding *finding = nullptr;
      if (folder.kind == SEARCH_ROOT) {
        // The root has no variable, so this text names PATH and CLASSPATH itself.
        finding = &addFinding(
            pFindings, "SEARCH_PATH_WRITABLE", SEVERITY_WARNING,
            L"others may write in the copy's install root: they may create or replace the "
            L"folders below it that the load puts on PATH and CLASSPATH (BIN, FUNCTION) and the "
            L"archives it puts there (java, tools), whose classes Java loads first",
            L"install root " + entry + L"; " + may,
            rootProtection(folder) + L"; then run qrninfo --check again" + reinstall);
        finding->command = icaclsRootFix(folder.examined, folder.grants);
      } else if (folder.missing) {
        finding = &addFinding(pFindings, "SEARCH_PATH_WRITABLE", SEVERITY_WARNING,
                              L"a folder that the load puts on " + variable +
                                  L" does not exist, and others may create it: " + wouldLoad,
                              L"missing " + what + L"; in " + examined + L", " + may,
                              createFolderFix(facts, folder.entry) +
                                  L"; then run qrninfo --check again to see who may write in it" +
                                  reinstall);
        // Built from the entry to be created, not from the examined parent that the grants were
        // read from.
        finding->command = createFolderCommand(facts, folder.entry);
      } else if (grant.inherited && root != nullptr &&
                 folderWithin(folder.examined, root->examined)) {
        // The grant comes down from the root, whose protection replaces it and makes
        // Administrators the owner of everything below.
        finding = &addFinding(
            pFindings, "SEARCH_PATH_WRITABLE", SEVERITY_WARNING,
            L"others may write in a folder that the load puts on " + variable + L": " + loads,
            what + L"; " + may,
            L"the grant comes from the install root: " + rootProtection(*root) +
                L"; then run qrninfo --check again" + reinstall);
        // The fix is applied to the root, not to this folder, so several findings can carry the
        // same command.
        finding->command = icaclsRootFix(root->examined, root->grants);
      } else if (grant.rights == 0) {
        // No grant has to be taken away here, so the advice speaks only of the owner.
        finding = &addFinding(
            pFindings, "SEARCH_PATH_WRITABLE", SEVERITY_WARNING,
            L"others may write in a folder that the load puts on " + variable + L": " + loads,
            what + L"; " + may,
            L"make Administrators the owner, " + std::wstring(kAsAdministrator) +
                visibleText(icaclsFix(folder.examined, grant)) +
                L"; then run qrninfo --check again" + reinstall);
        finding->command = icaclsFix(folder.examined, grant);
      } else {
        // What is left are grants with rights that do not come from an open root. One inherited
        // from elsewhere can outlast the change, hence the advice to check for entries marked (I).
        finding = &addFinding(
            pFindings, "SEARCH_PATH_WRITABLE", SEVERITY_WARNING,
            L"others may write in a folder that the load puts on " + variable + L": " + loads,
            what + L"; " + may,
            std::wstring(grant.owner ? L"make Administrators the owner and take the grant away"
                                     : L"take the grant away") +
                L", leaving every other entry as it is, " + std::wstring(kAsAdministrator) +
                visibleText(icaclsFix(folder.examined, grant)) + L"; then check with icacls \"" +
                examined + L"\" that no entry marked (I), inherited, still lets " + who +
                L" write there" + reinstall);
        finding->command = icaclsFix(folder.examined, grant);
      }
      // The path is the entry as it was added, even where the grants came from a parent folder.
      finding->path = folder.entry;
      if (!variable.empty()) finding->variable = variable;
      // Entries come from the load itself; the root is not an entry of a variable, so its store is
      // left alone.
      if (folder.kind != SEARCH_ROOT) finding->store = FINDING_STORE_LOAD;
    }
  }
}
