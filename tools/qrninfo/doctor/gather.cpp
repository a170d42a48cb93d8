#include "doctor/gather.h"

#include <wchar.h>

#include <algorithm>
#include <unordered_set>

#include "doctor/findings_checks.h"
#include "doctor/fix_gate_findings.h"
#include "doctor/foreseen_load.h"
#include "envpath/envpath.h"
#include "report/copies_report.h"
#include "report/folder_keys.h"
#include "report/library.h"
#include "report/registration_spelling.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

const wchar_t *const kSearchedDlls[] = {L"QRNINSTALL_ZUDUVED364.dll", L"QRNOSSE_ZUDUVED364.dll"};

std::wstring systemFolder(UINT(WINAPI *query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = query(buffer, MAX_PATH + 1);
  return n == 0 || n > MAX_PATH ? std::wstring() : std::wstring(buffer, n);
}

std::wstring joined(const std::wstring &folder, const wchar_t *name) {
  bool separated = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
  return folder + (separated ? L"" : L"\\") + name;
}

void searchFolder(const std::wstring &folder, bool isSystem, size_t entry,
                  std::vector<DllHit> *pHits) {
  bool service = isFile(joined(folder, kSearchedDlls[1]));
  for (const wchar_t *name : kSearchedDlls) {
    std::wstring path = joined(folder, name);
    if (name == kSearchedDlls[1] ? service : isFile(path)) {
      pHits->push_back({name, path, folder, isSystem, entry, service});
    }
  }
}

// A root on a mapped drive by the share the drive stands for, or "".
std::wstring shareOfRoot(const std::wstring &root) {
  if (root.size() < 3 || root[1] != L':' || root[2] != L'\\') return std::wstring();
  wchar_t remote[MAX_PATH + 1];
  DWORD length = MAX_PATH + 1;
  std::wstring drive = root.substr(0, 2);
  if (WNetGetConnectionW(drive.c_str(), remote, &length) != NO_ERROR) return std::wstring();
  std::wstring share = remote;
  while (!share.empty() && share.back() == L'\\') share.pop_back();
  return share.empty() ? share : share + root.substr(2);
}

// The facts that do not depend on the environment: the root, its folders, the library's own
// set-up and the machine's registrations, read here, or for another copy's folder (--all)
// taken from those of `machine`.
void gatherFolderFacts(const std::wstring &modulePath, const CheckFacts *machine,
                       CheckFacts *pFacts) {
  CheckFacts &facts = *pFacts;
  facts.ansiCodePage = GetACP();
  // The root as the library cuts it from its path, by the backslashes alone.
  facts.root = installRootOfModule(modulePath);
  facts.rootInAnsi = exactAnsiOf(facts.root, &facts.ansiRoot);
  // The class-path list serves the checks of the load, which another copy's facts have not.
  if (facts.rootInAnsi && machine == nullptr) {
    char list[CLASS_PATH_ENTRIES_SIZE] = {0};
    facts.classPathListBuilt =
        sqloGetClassPathEntries(list, facts.ansiRoot.c_str(), sizeof list) == 0;
    facts.classPathList = list;
  }
  facts.functionIsFolder = isFolder(facts.root + L"\\FUNCTION");
  if (!facts.functionIsFolder && isFile(facts.root + L"\\FUNCTION")) {
    // A file in the folder's place: the name it can be moved aside to, one that is free.
    facts.functionAside = L"FUNCTION.old";
    for (int n = 2;
         attributesOf(facts.root + L"\\" + facts.functionAside) != INVALID_FILE_ATTRIBUTES; ++n) {
      facts.functionAside = L"FUNCTION.old" + std::to_wstring(n);
    }
  }
  facts.rootShare = shareOfRoot(facts.root);
  facts.javaIsFolder = isFolder(facts.root + L"\\java");
  for (const wchar_t *archive : kProductArchives) {
    facts.archivePresent.push_back(isFile(facts.root + L"\\" + archive));
    // Of another copy, only whether its java folder holds one is asked (JAVA_ARCHIVES_MISSING).
    if (machine != nullptr && facts.archivePresent.back() && wcsncmp(archive, L"java\\", 5) == 0) {
      break;
    }
  }
  facts.copies = machine == nullptr ? describeCopiesAt(modulePath)
                                    : describeCopiesFrom(machine->copies, modulePath,
                                                         folderKeyIn(*machine, facts.root));
  facts.ownDirectory = machine == nullptr ? ownDirectory() : machine->ownDirectory;
}

// Java takes dir\* for the archives (.jar) in dir: such an entry names something where the
// folder holds a product archive that Java would take.
bool classPathEntryFound(const std::wstring &entry) {
  if (!isClassPathWildcard(entry)) return attributesOf(entry) != INVALID_FILE_ATTRIBUTES;
  std::wstring folder = entry.size() > 2 ? entry.substr(0, entry.size() - 2) : L".";
  for (const wchar_t *archive : kProductArchives) {
    std::wstring name = fileNameOf(std::wstring(L"\\") + archive);
    if (name.size() > 4 && sameText(name.substr(name.size() - 4), L".jar") &&
        isFile(folder + L"\\" + name)) {
      return true;
    }
  }
  return false;
}

std::wstring upperCased(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(&text[0], (DWORD)text.size());
  return text;
}

// A folder's key: of the form the library compares where the ANSI code page names it, else
// of its text, letter case and one ending backslash aside.
std::string keyOfFolder(const std::wstring &folder) {
  std::string ansi;
  if (exactAnsiOf(folder, &ansi) && ansi.size() < MAX_PATH) {
    return folderKeyOf(libraryFormOf(ansi));
  }
  std::wstring text = folder;
  if (text.size() > 1 && text.back() == L'\\') text.pop_back();
  return wideFolderKey(utf8FromWide(upperCased(text)));
}

const std::string &keyIn(const CheckFacts &facts, const std::wstring &folder) {
  return facts.folderKeys.at(folder);
}

void addFolderKey(CheckFacts *pFacts, const std::wstring &folder) {
  if (folder.empty() || pFacts->folderKeys.count(folder) != 0) return;
  pFacts->folderKeys.emplace(folder, keyOfFolder(folder));
}

// What --check needs of each registration beyond what the library reads, once for each.
void gatherRegistrationFacts(CheckFacts *pFacts) {
  std::vector<RegisteredCopy> &copies = pFacts->copies.registry.copies;
  for (size_t i = 0; i < copies.size(); ++i) {
    RegisteredCopy &copy = copies[i];
    if (!copy.pathRead) continue;
    // Read with the report already.
    FolderState pathState = pFacts->copies.facts[i].pathState;
    copy.pathExists = pathState == FOLDER_THERE;
    copy.spelling = spellingOf(copy.pathText, copy.valueType);
    copy.folder = copy.spelling.misspelt ? copy.spelling.corrected : copy.pathText;
    // "C:\" stays as it is: "C:" alone names the drive's current folder.
    while (copy.folder.size() > 3 && copy.folder.back() == L'\\') copy.folder.pop_back();
    FolderState folderState = copy.folder == copy.pathText ? pathState : folderStateOf(copy.folder);
    copy.folderExists = folderState == FOLDER_THERE;
    // Gone only where every reading of the value (as it stands, its folder, what its
    // spelling's steps make of it) found nothing and was answered: an empty value names none.
    FolderState named = eitherFolder(pathState, folderState);
    const std::wstring &reading = copy.spelling.reading;
    if (!reading.empty() && reading != copy.pathText && reading != copy.folder) {
      named = eitherFolder(named, folderStateOf(reading));
    }
    copy.folderAbsent = copy.pathText.empty() || named == FOLDER_ABSENT;
    copy.folderHoldsLibrary =
        copy.folderExists &&
        isFile(copy.folder + (copy.folder.back() == L'\\' ? L"" : L"\\") + L"BIN\\" + kLibraryName);
  }
}

// The keys of every folder that a check compares, and the registrations by their folders.
void gatherFolderKeys(CheckFacts *pFacts) {
  CheckFacts &facts = *pFacts;
  addFolderKey(&facts, facts.root);
  addFolderKey(&facts, facts.root + L"\\BIN");
  std::vector<RegisteredCopy> &copies = facts.copies.registry.copies;
  for (size_t i = 0; i < copies.size(); ++i) {
    const RegisteredCopy &copy = copies[i];
    if (!copy.pathRead) continue;
    // The value's own form, read already, where the wide text is the library's.
    std::string ansi;
    if (copy.formKnown && exactAnsiOf(copy.pathText, &ansi) && ansi == copy.path) {
      facts.folderKeys.emplace(copy.pathText, folderKeyOf(copy.form));
    }
    addFolderKey(&facts, copy.pathText);
    addFolderKey(&facts, copy.folder);
    if (!copy.pathText.empty()) facts.registrationAtKey.emplace(facts.folderKeys[copy.pathText], i);
  }
  for (const RegisteredCopy &copy : copies) {
    if (copy.pathRead && copy.spelling.misspelt) facts.amissKeys.insert(keyIn(facts, copy.folder));
  }
  for (const UnreadRegistration &entry : facts.unread) {
    if (!entry.pathRead) continue;
    addFolderKey(&facts, entry.folder);
    if (!entry.folder.empty()) facts.amissKeys.insert(keyIn(facts, entry.folder));
  }
  for (const std::wstring &folder : facts.systemFolders) addFolderKey(&facts, folder);
  for (const std::wstring &entry : facts.path.beforeEntries) addFolderKey(&facts, entry);
  for (const DllHit &hit : facts.outsideSearch) {
    addFolderKey(&facts, hit.folder);
    addFolderKey(&facts, directoryOf(hit.folder));
  }
  // The root of a copy whose archive CLASSPATH names: two folders up from the archive.
  for (const std::wstring &entry : facts.classPath.beforeEntries) {
    addFolderKey(&facts, directoryOf(directoryOf(entry)));
  }
}

// --all: the facts of every other registered copy's folder, read without loading its
// library; a folder registered twice, or that is qrninfo's own copy's, is read once.
void gatherOtherCopies(CheckFacts *pFacts) {
  CheckFacts &facts = *pFacts;
  std::unordered_set<std::string> seen;
  if (!facts.root.empty()) seen.insert(keyIn(facts, facts.root));
  // The share that a mapped drive's root stands for names this copy's folder too.
  if (!facts.rootShare.empty()) seen.insert(keyOfFolder(facts.rootShare));
  for (const RegisteredCopy &copy : facts.copies.registry.copies) {
    // A folder that is gone has nothing to read; the registrations' checks name it.
    if (!copy.pathRead || !copy.folderExists) continue;
    if (!seen.insert(keyIn(facts, copy.folder)).second) continue;
    CheckFacts other;
    other.copyName = copy.name;
    std::wstring folder = copy.folder;
    if (folder.back() != L'\\') folder += L'\\';
    std::wstring modulePath = folder + L"BIN\\" + kLibraryName;
    gatherFolderFacts(modulePath, &facts, &other);
    other.own = gatherOwnSetUp(modulePath, nullptr, false, ERROR_SUCCESS, ERROR_SUCCESS);
    // Its root is the registration's folder, whose key the machine's facts hold.
    if (folderKeyIn(facts, other.root) == nullptr) addFolderKey(&other, other.root);
    facts.others.push_back(std::move(other));
  }
}

}  // namespace

CheckFacts gatherCheckFacts(const LoadOutcome &load, const EnvChange &path,
                            const EnvChange &classPath, bool all) {
  CheckFacts facts;
  facts.path = path;
  facts.classPath = classPath;
  // Where the library is not loaded, its path is the one it would have had.
  std::wstring modulePath = load.library != nullptr ? modulePathOf(load.library) : load.libraryPath;
  gatherFolderFacts(modulePath, nullptr, &facts);
  facts.own = gatherOwnSetUp(modulePath, load.library, true, load.error, load.traceError);
  // Not loaded, the library's load is judged as it would be once the library loads.
  if (!facts.own.loaded && facts.own.pathReadable && !facts.root.empty()) {
    ForeseenLoad foreseen =
        foreseeLoad(path.before, classPath.before, facts.root, facts.classPathListBuilt,
                    wideFromAnsi(facts.classPathList));
    facts.path = describeChange("PATH", path.before, foreseen.path);
    facts.classPath = describeChange("CLASSPATH", classPath.before, foreseen.classPath);
    facts.loadForeseen = true;
  }
  facts.storedPath = readStoredVariable(L"Path");
  facts.storedClassPath = readStoredVariable(L"CLASSPATH");
  facts.pathOrigins = originsOf(path.beforeEntries, facts.storedPath);
  facts.classPathOrigins = originsOf(classPath.beforeEntries, facts.storedClassPath);
  for (const std::wstring &entry : path.beforeEntries) {
    facts.pathEntryIsFolder.push_back(!entry.empty() && isFolder(entry));
  }
  for (const std::wstring &entry : classPath.beforeEntries) {
    facts.classPathEntryExists.push_back(!entry.empty() && classPathEntryFound(entry));
  }

  // The loader's order for a program in another folder: the system folder, the 16-bit
  // system folder, the Windows folder, then PATH.
  std::wstring windows = systemFolder(GetWindowsDirectoryW);
  for (const std::wstring &folder : {systemFolder(GetSystemDirectoryW),
                                     windows.empty() ? windows : windows + L"\\System", windows}) {
    if (folder.empty()) continue;
    facts.systemFolders.push_back(folder);
    searchFolder(folder, true, 0, &facts.outsideSearch);
  }
  // A folder searched already is met once: where lists each file once.
  std::vector<std::wstring> searched = facts.systemFolders;
  for (size_t i = 0; i < path.beforeEntries.size(); ++i) {
    const std::wstring &entry = path.beforeEntries[i];
    if (entry.empty()) continue;
    bool again = false;
    // C:\x\BIN\ and C:\x\BIN are one folder, searched once.
    for (const std::wstring &folder : searched) again = again || sameEntry(folder, entry);
    if (again) continue;
    searched.push_back(entry);
    searchFolder(entry, false, i, &facts.outsideSearch);
  }
  facts.binHoldsLibrary = isFile(facts.root + L"\\BIN\\" + kSearchedDlls[0]);
  facts.binHoldsService = isFile(facts.root + L"\\BIN\\" + kSearchedDlls[1]);

  facts.searchFolders = examineSearchFolders(facts.root, facts.path, facts.classPath);
  gatherRegistrationFacts(&facts);
  facts.unread = readUnreadRegistrations();
  gatherFolderKeys(&facts);
  if (all) gatherOtherCopies(&facts);
  facts.packages = readPackageRecords();
  facts.gate = gatherGateMachine(facts);
  return facts;
}

CheckFacts gatherCheckFacts(HMODULE library, const EnvChange &path, const EnvChange &classPath) {
  LoadOutcome load;
  load.libraryPath = modulePathOf(library);
  load.library = library;
  return gatherCheckFacts(load, path, classPath);
}
