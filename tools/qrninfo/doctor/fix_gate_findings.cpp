#include "doctor/fix_gate_findings.h"

#include <aclapi.h>
#include <wctype.h>

#include <unordered_set>

#include "doctor/findings_checks.h"
#include "doctor/folder_access.h"
#include "report/library.h"
#include "text/visible_text.h"

namespace {

std::wstring expanded(const std::wstring &text) {
  DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return text;
  std::vector<wchar_t> buffer(needed + 1);
  DWORD got = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), (DWORD)buffer.size());
  return got == 0 || got > buffer.size() ? text : std::wstring(buffer.data());
}

std::wstring environmentValue(const wchar_t *name) {
  wchar_t value[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH + 1);
  return n == 0 || n > MAX_PATH ? std::wstring() : std::wstring(value, n);
}

// A text value of an open key, %VARIABLE% expanded; "" when there is none.
std::wstring textValue(HKEY key, const wchar_t *name) {
  DWORD type = REG_NONE;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return std::wstring();
  }
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, 0);
  DWORD size = (DWORD)((data.size() - 1) * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, (BYTE *)data.data(), &size) != ERROR_SUCCESS) {
    return std::wstring();
  }
  return expanded(std::wstring(data.data()));
}

void addOnce(std::vector<std::wstring> *pFolders, const std::wstring &folder) {
  if (folder.empty()) return;
  for (const std::wstring &known : *pFolders) {
    if (folderWithin(known, folder) && folderWithin(folder, known)) return;
  }
  pFolders->push_back(folder);
}

// The same for the live copies, of which a machine may have thousands: each folder's text
// without its ending backslashes, in capitals (one folder for folderWithin both ways), is
// hashed, so that the list is made in one pass.
void addCopyOnce(std::vector<std::wstring> *pFolders, std::unordered_set<std::wstring> *pSeen,
                 const std::wstring &folder) {
  if (folder.empty()) return;
  std::wstring key = folder;
  while (!key.empty() && key.back() == L'\\') key.pop_back();
  for (wchar_t &c : key) c = (wchar_t)towupper(c);
  if (pSeen->insert(key).second) pFolders->push_back(folder);
}

// Every account's profile, the folder that holds them, the shared profiles, and this
// account's own, however Windows names them.
std::vector<std::wstring> profileFolders() {
  std::vector<std::wstring> folders;
  HKEY list = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                    KEY_READ | KEY_WOW64_64KEY, &list) == ERROR_SUCCESS) {
    for (const wchar_t *name : {L"ProfilesDirectory", L"Public", L"Default"}) {
      addOnce(&folders, textValue(list, name));
    }
    for (DWORD i = 0;; ++i) {
      wchar_t sid[256];
      DWORD length = sizeof sid / sizeof sid[0];
      if (RegEnumKeyExW(list, i, sid, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      HKEY profile = nullptr;
      if (RegOpenKeyExW(list, sid, 0, KEY_QUERY_VALUE, &profile) != ERROR_SUCCESS) continue;
      addOnce(&folders, textValue(profile, L"ProfileImagePath"));
      RegCloseKey(profile);
    }
    RegCloseKey(list);
  }
  addOnce(&folders, environmentValue(L"USERPROFILE"));
  addOnce(&folders, environmentValue(L"PUBLIC"));
  return folders;
}

// As SEARCH_PATH_WRITABLE decides it: the grants and the owner of the folder, or of its
// nearest parent that exists, where it is missing.
bool othersMayWriteIn(const std::wstring &entry) {
  std::wstring folder = entry;
  while (!folder.empty() && !isFolder(folder)) {
    std::wstring parent = directoryOf(folder);
    if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
    if (parent == folder) break;
    folder = parent;
  }
  if (folder.empty()) return false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    // Not known is not safe: the machine's Path gets no folder that could not be read.
    return true;
  }
  bool ownerValid = owner != nullptr && IsValidSid(owner);
  bool others =
      !othersWhoMayWrite(dacl, dacl == nullptr ? 0 : dacl->AclSize, ownerValid ? owner : nullptr,
                         ownerValid ? GetLengthSid(owner) : 0)
           .empty();
  LocalFree(descriptor);
  return others;
}

bool holdsLibrary(const std::wstring &root) {
  if (root.empty()) return false;
  bool separated = root.back() == L'\\';
  return isFile(root + (separated ? L"" : L"\\") + L"BIN\\" + kLibraryName);
}

// Whether others may write in a folder, from the folders read for it. A named type, not a
// lambda: the debugger's name of a lambda held in a std::function carries the source file's
// full path, which the symbols must not.
struct KnownWritable {
  std::vector<std::pair<std::wstring, bool>> writable;
  // A folder not read is not known to be safe: the machine's Path gets none.
  bool operator()(const std::wstring &folder) const {
    for (const auto &known : writable) {
      if (folderWithin(folder, known.first) && folderWithin(known.first, folder)) {
        return known.second;
      }
    }
    return true;
  }
};

}  // namespace

GateMachine gatherGateMachine(const CheckFacts &facts) {
  GateMachine machine;
  machine.profiles = profileFolders();
  wchar_t windows[MAX_PATH + 1];
  UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH + 1);
  if (n > 0 && n <= MAX_PATH) machine.windows.push_back(std::wstring(windows, n));
  // As stored Paths name it.
  machine.windows.push_back(L"%SystemRoot%");
  machine.windows.push_back(L"%windir%");
  for (const wchar_t *name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
    addOnce(&machine.programFiles, environmentValue(name));
  }
  std::unordered_set<std::wstring> copiesSeen;
  if (facts.binHoldsLibrary) addCopyOnce(&machine.copies, &copiesSeen, facts.root);
  for (const RegisteredCopy &copy : facts.copies.registry.copies) {
    GateKey key;
    key.key = copiesKey() + L"\\" + visibleText(copy.name);
    key.folderKnown = copy.pathRead;
    if (key.folderKnown) {
      key.folder = copy.folder;
      key.folderExists = copy.folderExists || copy.pathExists;
      key.folderAbsent = copy.folderAbsent;
      key.registers = !copy.spelling.misspelt || valueHolds(facts, copy, copy.folder);
      if (copy.folderHoldsLibrary) addCopyOnce(&machine.copies, &copiesSeen, copy.folder);
    }
    machine.keys.push_back(key);
  }
  // The folders a fix may put on a stored Path, read now: this copy's BIN and each folder
  // where a program outside BIN meets a product DLL. The Windows folder's are Windows' own.
  std::vector<std::pair<std::wstring, bool>> writable;
  std::vector<std::wstring> candidates;
  if (!facts.root.empty()) candidates.push_back(facts.root + L"\\BIN");
  for (const DllHit &hit : facts.outsideSearch) {
    if (hit.systemFolder) continue;
    candidates.push_back(hit.folder);
    if (!sameText(fileNameOf(hit.folder), L"BIN")) continue;
    std::wstring root = directoryOf(hit.folder);
    if (holdsLibrary(root)) addCopyOnce(&machine.copies, &copiesSeen, root);
  }
  for (const std::wstring &folder : candidates) {
    writable.push_back({folder, othersMayWriteIn(folder)});
  }
  machine.othersMayWrite = KnownWritable{writable};
  return machine;
}

void gateFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  for (Finding &finding : *pFindings) {
    std::wstring root = finding.fixCopy ? *finding.fixCopy : facts.root;
    GateVerdict verdict = vetFix(facts.gate, finding.fix, finding.command ? *finding.command : L"",
                                 finding.effects, root);
    if (verdict.refused) {
      finding.command.reset();
      finding.correctedValue.reset();
      finding.refused = verdict.reason;
      // The details are the refused fix's caveats (where to type it, what it changes): none
      // holds for the advice; the code's explanation still tells why it matters.
      finding.details.clear();
      finding.fix = L"No fix is given as a command here: " + visibleText(verdict.reason) +
                    (finding.advice.empty() ? L"" : L"; " + finding.advice);
    } else if (verdict.commandDropped) {
      finding.command.reset();
    }
    // Vetted once: what it would do is of no further use.
    finding.effects.clear();
  }
}
