/*
 * Collects what can be learned about an installation into one CheckFacts and lets groups of checks
 * turn it into sorted findings. gatherCheckFacts asks the system and the registry first, and
 * decideFindings then hands the finished facts to the checks. decideFindingsForAll goes on to the
 * other registered folders that still exist, gathering facts for them through gatherCopyFacts.
 * Several vectors in the facts run parallel to the PATH entries, the CLASSPATH entries or the
 * registered copies, so their indexes must stay in step.
 */
#include "findings.h"

#include <algorithm>

#include "copies_report.h"
#include "envpath/envpath.h"
#include "findings_checks.h"
#include "library.h"
#include "utf8.h"
#include "visible_text.h"

namespace {

// The order counts: gatherCheckFacts uses index 0 for the library and index 1 for the trace
// service.
const wchar_t *const kSearchedDlls[] = {L"QRNINSTALL_ZUDUVED364.dll", L"QRNOSSE_ZUDUVED364.dll"};

std::wstring systemFolder(UINT(WINAPI *query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = query(buffer, MAX_PATH + 1);
  // A result above MAX_PATH is the size needed, not a length; like a failure it gives an empty
  // path, which the caller skips.
  return n == 0 || n > MAX_PATH ? std::wstring() : std::wstring(buffer, n);
}

std::wstring joined(const std::wstring &folder, const wchar_t *name) {
  bool separated = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
  return folder + (separated ? L"" : L"\\") + name;
}

// entry is the index in the PATH entries; for a system folder it is 0 and means nothing, so
// isSystem has to be looked at first.
void searchFolder(const std::wstring &folder, bool isSystem, size_t entry,
                  std::vector<DllHit> *pHits) {
  for (const wchar_t *name : kSearchedDlls) {
    std::wstring path = joined(folder, name);
    if (isFile(path)) pHits->push_back({name, path, folder, isSystem, entry});
  }
}

}  // namespace

namespace {

// The facts that do not depend on the environment: the root, its folders, the library's own
// set-up and the machine's registrations.
void gatherFolderFacts(const std::wstring &modulePath, CheckFacts *pFacts) {
  CheckFacts &facts = *pFacts;
  facts.ansiCodePage = GetACP();
  // The root as the library cuts it from its path, by the backslashes alone.
  facts.root = installRootOfModule(modulePath);
  facts.rootInAnsi = exactAnsiOf(facts.root, &facts.ansiRoot);
  // The core takes the root in 8-bit form, so for a root that the code page cannot express the
  // list is not built and its fields keep their initial values.
  if (facts.rootInAnsi) {
    char list[CLASS_PATH_ENTRIES_SIZE] = {0};
    facts.classPathListBuilt =
        sqloGetClassPathEntries(list, facts.ansiRoot.c_str(), sizeof list) == 0;
    facts.classPathList = list;
  }
  facts.functionIsFolder = isFolder(facts.root + L"\\FUNCTION");
  facts.copies = describeCopiesAt(modulePath);
}

}  // namespace

CheckFacts gatherCheckFacts(const LoadOutcome &load, const EnvChange &path,
                            const EnvChange &classPath) {
  CheckFacts facts;
  facts.path = path;
  facts.classPath = classPath;
  // Where the library is not loaded, its path is the one it would have had.
  std::wstring modulePath = load.library != nullptr ? modulePathOf(load.library) : load.libraryPath;
  // Has to come before the loop over facts.copies further down, since it fills them.
  gatherFolderFacts(modulePath, &facts);
  facts.storedPath = readStoredVariable(L"Path");
  facts.storedClassPath = readStoredVariable(L"CLASSPATH");
  facts.pathOrigins = originsOf(path.beforeEntries, facts.storedPath);
  facts.classPathOrigins = originsOf(classPath.beforeEntries, facts.storedClassPath);
  for (const std::wstring &entry : path.beforeEntries) {
    // One flag per entry, empty ones included, to keep the indexes in step.
    facts.pathEntryIsFolder.push_back(!entry.empty() && isFolder(entry));
  }
  for (const std::wstring &entry : classPath.beforeEntries) {
    facts.classPathEntryExists.push_back(!entry.empty() &&
                                         attributesOf(entry) != INVALID_FILE_ATTRIBUTES);
  }

  // The loader's order for a program in another folder: the system folder, the 16-bit
  // system folder, the Windows folder, then PATH.
  std::wstring windows = systemFolder(GetWindowsDirectoryW);
  // Without a Windows folder the second path stays empty and is skipped, rather than becoming
  // "\System".
  for (const std::wstring &folder : {systemFolder(GetSystemDirectoryW),
                                     windows.empty() ? windows : windows + L"\\System", windows}) {
    if (folder.empty()) continue;
    facts.systemFolders.push_back(folder);
    searchFolder(folder, true, 0, &facts.outsideSearch);
  }
  // A folder searched already is met once: where lists each file once.
  std::vector<std::wstring> searched = facts.systemFolders;
  // These are the entries from before the load, and i stays the index in that full list even where
  // empty or repeated entries are skipped.
  for (size_t i = 0; i < path.beforeEntries.size(); ++i) {
    const std::wstring &entry = path.beforeEntries[i];
    if (entry.empty()) continue;
    bool again = false;
    for (const std::wstring &folder : searched) again = again || sameText(folder, entry);
    if (again) continue;
    searched.push_back(entry);
    searchFolder(entry, false, i, &facts.outsideSearch);
  }
  facts.binHoldsLibrary = isFile(facts.root + L"\\BIN\\" + kSearchedDlls[0]);
  facts.binHoldsService = isFile(facts.root + L"\\BIN\\" + kSearchedDlls[1]);

  facts.searchFolders = examineSearchFolders(facts.root, path, classPath);
  facts.own = gatherOwnSetUp(modulePath, load.library, true, load.error, load.traceError);
  // An unreadable copy gets a default Spelling, so that spellings[i] still belongs to copies[i].
  for (const RegisteredCopy &copy : facts.copies.registry.copies) {
    facts.spellings.push_back(copy.pathRead ? spellingOf(copy.pathText, copy.valueType)
                                            : Spelling());
  }
  facts.unread = readUnreadRegistrations();
  return facts;
}

CheckFacts gatherCheckFacts(HMODULE library, const EnvChange &path, const EnvChange &classPath) {
  LoadOutcome load;
  load.libraryPath = modulePathOf(library);
  load.library = library;
  return gatherCheckFacts(load, path, classPath);
}

// Gathers the facts for the library expected in BIN below a registered folder: "C:\QRN" leads to
// "C:\QRN\BIN\" plus the library name, from which gatherFolderFacts cuts "C:\QRN" again. The PATH
// and CLASSPATH facts stay at their defaults, so only checks that do without them belong on the
// result. copyIndex must be in range.
CheckFacts gatherCopyFacts(const CheckFacts &machine, size_t copyIndex) {
  CheckFacts facts;
  facts.copyName = machine.copies.registry.copies[copyIndex].name;
  std::wstring folder = registeredFolder(machine, copyIndex);
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  std::wstring modulePath = folder + L"BIN\\" + kLibraryName;
  gatherFolderFacts(modulePath, &facts);
  facts.own = gatherOwnSetUp(modulePath, nullptr, false, ERROR_SUCCESS, ERROR_SUCCESS);
  facts.spellings = machine.spellings;
  facts.unread = machine.unread;
  return facts;
}

std::vector<Finding> decideFindings(const CheckFacts &facts) {
  std::vector<Finding> findings;
  librarySetUpFindings(facts, &findings);
  searchPathFindings(facts, &findings);
  registrationFindings(facts, &findings);
  classPathFindings(facts, &findings);
  // Warnings first; within a severity, by family, as the checks ran.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
    return a.severity == SEVERITY_WARNING && b.severity != SEVERITY_WARNING;
  });
  return findings;
}

std::vector<Finding> decideFindingsForAll(const CheckFacts &facts) {
  std::vector<Finding> findings = decideFindings(facts);
  // One look at each folder: a copy registered twice is checked once.
  std::vector<std::wstring> seen;
  // The folder of the library reported on was covered by decideFindings above.
  if (!facts.root.empty()) seen.push_back(facts.root);
  const std::vector<RegisteredCopy> &copies = facts.copies.registry.copies;
  for (size_t i = 0; i < copies.size(); ++i) {
    if (!copies[i].pathRead) continue;
    std::wstring folder = registeredFolder(facts, i);
    // A folder that is gone has nothing to read; the registrations' checks name it.
    if (!isFolder(folder)) continue;
    bool checked = false;
    for (const std::wstring &other : seen) checked = checked || sameFolder(other, folder);
    if (checked) continue;
    seen.push_back(folder);
    CheckFacts copyFacts = gatherCopyFacts(facts, i);
    std::vector<Finding> more;
    librarySetUpFindings(copyFacts, &more);
    registrationFindings(copyFacts, &more);
    // Each names the copy that it was found on.
    for (Finding &finding : more) {
      finding.subject = L"copy " + visibleText(copies[i].name) + L": " + finding.subject;
      // A finding that already names a copy keeps it; checkedCopy is the one whose folder was
      // examined.
      if (!finding.copy) finding.copy = copies[i].name;
      finding.checkedCopy = copies[i].name;
      findings.push_back(finding);
    }
  }
  // Sorted again, because a copy's warnings were appended behind lesser findings from before; the
  // stable sort keeps the order of the copies within a severity.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
    return a.severity == SEVERITY_WARNING && b.severity != SEVERITY_WARNING;
  });
  return findings;
}

size_t warningCount(const std::vector<Finding> &findings) {
  size_t n = 0;
  for (const Finding &finding : findings) n += finding.severity == SEVERITY_WARNING ? 1 : 0;
  return n;
}
