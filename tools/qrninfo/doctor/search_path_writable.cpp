#include "doctor/search_path_writable.h"

#include <algorithm>

#include "doctor/findings.h"
#include "doctor/findings_checks.h"
#include "report/library.h"
#include "text/counted.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

// The install root as examined, where others may write in it.
const SearchFolder *openRoot(const CheckFacts &facts) {
  for (const SearchFolder &folder : facts.searchFolders) {
    if (folder.kind == SEARCH_ROOT && !folder.missing && !folder.grants.empty()) return &folder;
  }
  return nullptr;
}

// Every command of these fixes is for cmd.exe, run as administrator: the text says so once,
// below the findings, and each finding's details again.
const wchar_t kInCmd[] = L": ";
const wchar_t kNotPowerShell[] =
    L"type the command in a command prompt (cmd.exe) run as administrator, not in PowerShell, "
    L"where && and (OI)(CI) do not work as typed";
const wchar_t kProgramFiles[] =
    L"or install the copy into a folder under Program Files, whose permissions let only "
    L"administrators change it";

// One principal's rights over one folder examined.
struct Covered {
  const SearchFolder *folder;
  size_t grant;
  const FolderGrant &rights() const { return folder->grants[grant]; }
  const std::wstring &principal() const { return folder->principals[grant]; }
};

// The folder as the finding names it: "install root C:\x", "PATH entry C:\x\BIN", ...
std::wstring folderWhat(const SearchFolder &folder) {
  std::wstring variable = wideFromUtf8(folder.variable);
  if (folder.kind == SEARCH_ROOT) return L"install root " + visibleText(folder.entry);
  std::wstring what = folder.kind == SEARCH_ARCHIVE_FOLDER
                          ? L"folder of the " + variable + L" entry " + visibleText(folder.archive)
                          : variable + L" entry " + visibleText(folder.entry);
  return folder.missing ? L"missing " + what + L"; in " + visibleText(folder.examined) : what;
}

// What the principal may do: its grant, its ownership, or both, in full.
std::wstring mayText(const Covered &covered) {
  const FolderGrant &grant = covered.rights();
  std::wstring who = visibleText(covered.principal());
  std::wstring may = grant.rights == 0
                         ? who
                         : who + L" may " + wideFromUtf8(rightsText(grant.rights)) +
                               (grant.inherited ? L" (inherited from the folder above)" : L"");
  if (grant.owner) {
    may += grant.rights == 0 ? L" owns the folder, and an owner may change its permissions"
                             : L"; it owns the folder too, and an owner may change its "
                               L"permissions";
  }
  return may;
}

// The principal by its name alone, where it has one: "VM\root" for "VM\root (S-1-5-...)".
std::wstring shortName(const Covered &item) {
  std::wstring name = item.principal();
  std::wstring sid(item.rights().sid.begin(), item.rights().sid.end());
  std::wstring tail = L" (" + sid + L")";
  if (name.size() > tail.size() &&
      name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
    name.resize(name.size() - tail.size());
  }
  return visibleText(name);
}

// Who may write in the folders covered, each principal once: "VM\root and Everyone".
std::wstring whoText(const std::vector<Covered> &covered) {
  std::vector<std::wstring> names;
  std::vector<std::string> named;
  for (const Covered &item : covered) {
    bool seen = false;
    for (const std::string &other : named) seen = seen || other == item.rights().sid;
    if (seen) continue;
    named.push_back(item.rights().sid);
    names.push_back(shortName(item));
  }
  std::wstring text;
  for (size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? L"" : i + 1 == names.size() ? L" and " : L", ") + names[i];
  }
  return text;
}

FindingGrant grantOf(const Covered &covered) {
  FindingGrant grant;
  grant.path = covered.folder->entry;
  grant.variable = wideFromUtf8(covered.folder->variable);
  grant.missing = covered.folder->missing;
  grant.examined = covered.folder->examined;
  grant.principal = covered.principal();
  grant.sid = covered.rights().sid;
  grant.rights = covered.rights().rights;
  grant.owner = covered.rights().owner;
  grant.inherited = covered.rights().inherited;
  return grant;
}

// The fields that all the folders covered share, and each folder and principal apart.
void setCoveredFields(Finding *pFinding, const std::vector<Covered> &covered) {
  pFinding->path = covered[0].folder->entry;
  std::wstring variable = wideFromUtf8(covered[0].folder->variable);
  bool oneVariable = true;
  for (const Covered &item : covered) {
    oneVariable = oneVariable && wideFromUtf8(item.folder->variable) == variable;
    pFinding->grants.push_back(grantOf(item));
  }
  if (oneVariable && !variable.empty()) {
    pFinding->variable = variable;
    pFinding->store = FINDING_STORE_LOAD;
  }
  for (const Covered &item : covered) {
    pFinding->details.push_back(folderWhat(*item.folder) + L": " + mayText(item));
  }
}

// The folder's own cure, for a folder outside an open root: made by an administrator where
// it is missing, else its owner and grant taken from the principal.
std::wstring folderCommand(const CheckFacts &facts, const Covered &item) {
  if (item.folder->missing) return createFolderCommand(facts, item.folder->entry);
  return icaclsFix(item.folder->examined, item.rights());
}

// The root and every folder below it that the root's protection cures: those that inherit
// from it, a principal's own entries that it takes away everywhere below (/T), a folder
// owned without a grant (Administrators become the owner of everything below) and a folder
// yet to be made.
bool curedByRoot(const SearchFolder &root, const SearchFolder &folder, const FolderGrant &grant) {
  if (&folder == &root) return true;
  if (!folderWithin(folder.examined, root.examined)) return false;
  if (folder.missing || grant.inherited || grant.rights == 0) return true;
  for (const FolderGrant &removed : root.grants) {
    // As icaclsRootFix takes them away: Users keep their read, an owner alone has no entry.
    if (removed.sid == grant.sid && removed.sid != "S-1-5-32-545" && removed.rights != 0) {
      return true;
    }
  }
  return false;
}

// The folders below the root, by their names under it: "BIN, java, tools".
std::wstring namesBelow(const SearchFolder &root, const std::vector<Covered> &covered) {
  std::wstring names;
  std::vector<const SearchFolder *> listed;
  for (const Covered &item : covered) {
    if (item.folder == &root) continue;
    bool seen = false;
    for (const SearchFolder *folder : listed) seen = seen || folder == item.folder;
    if (seen) continue;
    listed.push_back(item.folder);
    std::wstring name =
        item.folder->entry.substr(std::min(item.folder->entry.size(), root.examined.size() + 1));
    names += (names.empty() ? L"" : L", ") + visibleText(name) +
             (item.folder->missing ? L" (missing)" : L"");
  }
  return names;
}

void addRootFinding(const CheckFacts &facts, const SearchFolder &root,
                    const std::vector<Covered> &covered, std::vector<Finding> *pFindings) {
  std::wstring names = namesBelow(root, covered);
  size_t folders = 0;
  for (const SearchFolder &folder : facts.searchFolders) {
    for (const Covered &item : covered) {
      if (item.folder == &folder && &folder != &root) {
        ++folders;
        break;
      }
    }
  }
  // The principals' own entries go from below too, where they have some there.
  bool below = false;
  for (const Covered &item : covered) {
    below = below || (item.folder != &root && !item.folder->missing && !item.rights().inherited &&
                      item.rights().rights != 0);
  }
  std::wstring command = icaclsRootFix(root.examined, root.grants, below);
  Finding &finding = addFinding(
      pFindings, "SEARCH_PATH_WRITABLE", SEVERITY_WARNING,
      whoText(covered) + L" may write in the copy's install root" +
          (folders == 0 ? std::wstring(L", which holds the folders that the load searches")
                        : L" and " + counted(folders, L"folder", L"folders") + L" below it"),
      visibleText(root.entry) + (names.empty() ? L"" : L" and its " + names),
      L"protect the install root as the package does" + std::wstring(kInCmd) +
          visibleText(command));
  finding.command = command;
  finding.details.push_back(kNotPowerShell);
  finding.details.push_back(
      L"the command makes Administrators the owner of the root and of everything below it, "
      L"gives SYSTEM and Administrators full control and Users read and execute, inherits "
      L"nothing from above, and takes the others' own entries away from the root" +
      std::wstring(below ? L" and from every folder and file below it" : L""));
  finding.details.push_back(L"then run qrninfo --check again");
  if (!root.inProgramFiles) finding.details.push_back(kProgramFiles);
  setCoveredFields(&finding, covered);
  // The root's finding names no variable: it holds the folders of both.
  finding.variable.reset();
  finding.store.reset();
}

// One principal's rights over folders outside an open root: each folder's own command, one
// after the other.
void addPrincipalFinding(const CheckFacts &facts, const std::vector<Covered> &covered,
                         std::vector<Finding> *pFindings) {
  const Covered &first = covered[0];
  bool several = covered.size() > 1;
  bool missing = !several && first.folder->missing;
  std::wstring variables;
  for (const Covered &item : covered) {
    std::wstring variable = wideFromUtf8(item.folder->variable);
    if (variables.find(variable) == std::wstring::npos) {
      variables += (variables.empty() ? L"" : L" and ") + variable;
    }
  }
  std::wstring who = whoText(covered);
  std::wstring problem =
      missing ? L"a folder that the load puts on " + variables + L" does not exist, and " + who +
                    L" may create it"
      : several ? who + L" may write in " + counted(covered.size(), L"folder", L"folders") +
                      L" that the load puts on " + variables
                : who + L" may write in a folder that the load puts on " + variables;
  std::wstring where;
  for (const Covered &item : covered)
    where += (where.empty() ? L"" : L"; ") + folderWhat(*item.folder);
  std::wstring command;
  for (const Covered &item : covered) {
    command += (command.empty() ? L"" : L" && ") + folderCommand(facts, item);
  }
  const FolderGrant &grant = first.rights();
  std::wstring lead = missing             ? L"create the folder"
                      : several           ? L"take the rights away from each folder"
                      : grant.rights == 0 ? L"make Administrators the owner"
                      : grant.owner       ? L"make Administrators the owner and take the "
                                      L"grant away"
                                    : L"take the grant away";
  Finding &finding = addFinding(pFindings, "SEARCH_PATH_WRITABLE", SEVERITY_WARNING, problem, where,
                                lead + kInCmd + visibleText(command));
  finding.command = command;
  finding.details.push_back(kNotPowerShell);
  if (missing) {
    finding.details.push_back(
        L"a folder that a user without administrator rights creates is that user's, who may "
        L"let anyone write in it");
    finding.details.push_back(L"then run qrninfo --check again to see who may write in it");
  } else {
    if (grant.rights != 0 || several) {
      finding.details.push_back(
          L"icacls leaves every other entry as it is, and the principal keeps read and execute "
          L"where it could read");
    }
    for (const Covered &item : covered) {
      if (item.rights().rights == 0) continue;
      finding.details.push_back(L"then check with icacls \"" + visibleText(item.folder->examined) +
                                L"\" that no entry marked (I), inherited, still lets " +
                                visibleText(item.principal()) + L" write there");
    }
    if (grant.rights == 0 && !several) finding.details.push_back(L"then run qrninfo --check again");
  }
  if (!first.folder->inProgramFiles) finding.details.push_back(kProgramFiles);
  setCoveredFields(&finding, covered);
}

}  // namespace

namespace {

// FUNCTION, where a file of that name stands in its place.
bool fileInTheWay(const CheckFacts &facts, const std::wstring &folder) {
  return !facts.functionAside.empty() && sameEntry(folder, facts.root + L"\\FUNCTION");
}

}  // namespace

std::wstring createFolderCommand(const CheckFacts &facts, const std::wstring &folder) {
  std::wstring command = L"mkdir \"" + folder + L"\"";
  // mkdir fails on the file: it goes aside first, kept, under a free name.
  if (fileInTheWay(facts, folder)) {
    command = L"ren \"" + folder + L"\" " + facts.functionAside + L" && " + command;
  }
  return command;
}

std::wstring createFolderFix(const CheckFacts &facts, const std::wstring &folder,
                             std::vector<std::wstring> *pDetails) {
  std::wstring fix =
      (fileInTheWay(facts, folder)
           ? L"move the file aside (as " + facts.functionAside + L", kept) and create the folder"
           : L"create the folder") +
      std::wstring(kInCmd) + visibleText(createFolderCommand(facts, folder));
  pDetails->push_back(kNotPowerShell);
  pDetails->push_back(
      L"a folder that a user without administrator rights creates is that user's, who may let "
      L"anyone write in it");
  const SearchFolder *root = openRoot(facts);
  if (root != nullptr && folderWithin(folder, root->examined)) {
    pDetails->push_back(
        L"others may write in the install root: protect it first, with the command of "
        L"SEARCH_PATH_WRITABLE, or the folder takes their rights from it");
  }
  // The package lays out BIN and creates FUNCTION under the root's protected permissions.
  if (!facts.root.empty() &&
      (sameText(folder, facts.root + L"\\BIN") || sameText(folder, facts.root + L"\\FUNCTION"))) {
    pDetails->push_back(
        L"for a copy installed with its package, a repair of the package creates it under the "
        L"package's protected permissions");
  }
  return fix;
}

const SearchFolder *othersMayCreate(const CheckFacts &facts, const std::wstring &entry) {
  for (const SearchFolder &folder : facts.searchFolders) {
    if (folder.missing && !folder.grants.empty() && sameText(folder.entry, entry)) return &folder;
  }
  return nullptr;
}

void checkSearchFolders(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const SearchFolder *root = openRoot(facts);
  std::wstring function = facts.root.empty() ? std::wstring() : facts.root + L"\\FUNCTION";
  std::vector<Covered> byRoot;
  std::vector<Covered> others;
  for (const SearchFolder &folder : facts.searchFolders) {
    // A missing FUNCTION is named once, by FUNCTION_MISSING, with who may create it.
    if (folder.missing && !function.empty() && sameText(folder.entry, function)) continue;
    for (size_t i = 0; i < folder.grants.size(); ++i) {
      Covered item{&folder, i};
      bool cured = root != nullptr && curedByRoot(*root, folder, item.rights());
      (cured ? byRoot : others).push_back(item);
    }
  }
  if (!byRoot.empty()) addRootFinding(facts, *root, byRoot, pFindings);
  // Outside the root's cure: a finding per principal, over every folder where it may write.
  std::vector<bool> done(others.size(), false);
  for (size_t i = 0; i < others.size(); ++i) {
    if (done[i]) continue;
    std::vector<Covered> mine;
    for (size_t j = i; j < others.size(); ++j) {
      if (done[j] || others[j].rights().sid != others[i].rights().sid) continue;
      mine.push_back(others[j]);
      done[j] = true;
    }
    addPrincipalFinding(facts, mine, pFindings);
  }
}
