// Findings on the installed copies' registrations: whether the library's lookup finds this
// copy, and what in the machine's registrations misleads it for any copy. The machine's
// checks look at every registration, whichever copy qrninfo runs from; the copy's checks
// at the lookup from its root. A fix that is a command is given as it is typed, in a
// command prompt run as administrator, for the 64-bit view that the library reads.
#include <wchar.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "copies/copies.h"
#include "doctor/code_table.h"
#include "doctor/findings_checks.h"
#include "report/copies_report.h"
#include "report/folder_keys.h"
#include "report/library.h"
#include "result_codes.h"
#include "text/counted.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

std::wstring upperCased(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(&text[0], (DWORD)text.size());
  return text;
}

std::wstring regKey(const std::wstring &name) {
  return L"HKLM\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\" + visibleText(name);
}

std::wstring regAdd(const std::wstring &key, const std::wstring &folder) {
  return L"reg add \"" + key + L"\" /v \"QRN Path Name\" /t REG_SZ /d \"" + visibleText(folder) +
         L"\" /reg:64 /f";
}

// The key in full, as the JSON field "key" holds it.
std::wstring fullKey(const std::wstring &name) { return copiesKey() + L"\\" + name; }

std::wstring regDelete(const std::wstring &key) {
  return L"reg delete \"" + key + L"\" /reg:64 /f";
}

// The registration of a copy in `folder`, as its package would write it, and the package's
// record of its folder where the package keeps one: the commands, joined by &&.
std::wstring registerHere(const CheckFacts &facts, const std::wstring &name,
                          const std::wstring &folder) {
  std::wstring command = regAdd(regKey(name), folder);
  if (packageRecordOf(machineOf(facts).packages, name) != nullptr) {
    command += L" && reg add \"" + std::wstring(kPackagesKey) + L"\\" + visibleText(name) +
               L"\" /v InstallDir /t REG_SZ /d \"" + visibleText(folder) + L"\" /reg:64 /f";
  }
  return command;
}

// Whether a text can go into a command as it stands, typed or pasted: none of its characters
// is shown escaped (a control, an invisible format character) or is a lone surrogate, which
// the text shows as \uD800, and no quote ends its argument early.
bool typable(const std::wstring &text) {
  if (visibleText(text) != text) return false;
  bool whole = true;
  forEachCharacter(
      text, [&](unsigned c) { whole = whole && c != L'"'; }, [&](unsigned) { whole = false; });
  return whole;
}

const wchar_t kCopiesInRegedit[] =
    L"in Registry Editor (regedit), under HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES";

// The removal of a registration: the command, or where its name cannot be typed, the same
// done in Registry Editor.
std::wstring removeKey(const std::wstring &name) {
  if (typable(name)) return regDelete(regKey(name));
  return L"delete the key " + visibleText(name) + L" " + kCopiesInRegedit +
         L" (right-click it, Delete): its name cannot be typed as it stands";
}

std::optional<std::wstring> removeCommand(const std::wstring &name) {
  if (!typable(name)) return std::nullopt;
  return regDelete(regKey(name));
}

// The setting of a registration's "QRN Path Name" to a folder, the same way.
std::wstring setValue(const std::wstring &name, const std::wstring &folder) {
  if (typable(name) && typable(folder)) return regAdd(regKey(name), folder);
  return L"open the key " + visibleText(name) + L" " + kCopiesInRegedit +
         L" and set its string value \"QRN Path Name\" to " + visibleText(folder) +
         L": its name or the folder cannot be typed as it stands";
}

std::optional<std::wstring> setCommand(const std::wstring &name, const std::wstring &folder) {
  if (!typable(name) || !typable(folder)) return std::nullopt;
  return regAdd(regKey(name), folder);
}

// A registration's value as a finding shows it: its text, and its type where it is not REG_SZ
// (the lookup reads the bytes of any type as text).
std::wstring valueShown(const RegisteredCopy &copy) {
  return visibleText(copy.pathText) +
         (copy.valueType == REG_SZ ? L"" : L" (" + valueTypeName(copy.valueType) + L")");
}

// The machine's checks are made once, from qrninfo's own copy; --all adds only each copy's.
bool ownView(const CheckFacts &facts) { return facts.copyName.empty(); }

std::wstring lastComponent(const std::wstring &path) {
  std::wstring text = path;
  while (!text.empty() && text.back() == L'\\') text.pop_back();
  return fileNameOf(text);
}

std::wstring nameList(const std::vector<std::wstring> &names) {
  std::wstring list;
  for (const std::wstring &name : names) list += (list.empty() ? L"" : L", ") + name;
  return list;
}

const std::vector<RegisteredCopy> &registered(const CheckFacts &facts) {
  return registrations(facts);
}

// The registration of a copy moved out of its folder into this root: its folder is gone,
// and the root, which no registration holds, has the folder's name or the copy's.
size_t movedCopy(const CheckFacts &facts) {
  if (!ownView(facts) || facts.root.empty() || !facts.copies.holding.empty()) return SIZE_MAX;
  std::wstring rootName = lastComponent(facts.root);
  for (size_t i = 0; i < registered(facts).size(); ++i) {
    const RegisteredCopy &copy = registered(facts)[i];
    if (!copy.pathRead || !copy.folderAbsent || copy.spelling.misspelt) continue;
    if (sameText(lastComponent(registeredFolder(facts, i)), rootName) ||
        sameText(copy.name, rootName)) {
      return i;
    }
  }
  return SIZE_MAX;
}

// A misspelt registration whose folder is the root's or holds it, or a registration where
// the library never looks that does: either is the reason that no registration holds it.
bool rootRegisteredAmiss(const CheckFacts &facts) {
  const std::unordered_set<std::string> &amiss = machineOf(facts).amissKeys;
  const std::string *root = folderKeyIn(facts, facts.root);
  if (root == nullptr || amiss.empty()) return false;
  for (const std::string &key : holderKeysOf(*root)) {
    if (amiss.count(key) != 0) return true;
  }
  return false;
}

// Why the lookup cannot read a registration, in the person's words.
std::wstring unreadableCause(const RegisteredCopy &copy) {
  if (!copy.nameInCodePage && !copy.subKeyOpened) {
    return L"its name has characters that the ANSI code page cannot hold, and the lookup, which "
           L"lists the names in that code page, gets " +
           visibleAnsi(copy.ansiName) + L", which opens no key";
  }
  if (!copy.subKeyOpened) {
    return L"its key cannot be opened: " + wideFromUtf8(systemErrorText(copy.error));
  }
  if (copy.nameCutUnopened) {
    return L"its name has more than 128 characters, and the lookup, which reads the first "
           L"128, opens no key by them";
  }
  if (!copy.pathRead && copy.error == ERROR_FILE_NOT_FOUND) {
    return L"the value \"QRN Path Name\" is missing";
  }
  if (!copy.pathRead) {
    return L"the value \"QRN Path Name\" cannot be read: " +
           wideFromUtf8(systemErrorText(copy.error));
  }
  return L"the value \"QRN Path Name\" holds " + withCommas(copy.pathBytes) +
         L" bytes, more than the " + std::to_wstring(kLookupPathBytes) + L" that the lookup reads";
}

std::wstring removalNote(const RegisteredCopy &copy) {
  return copy.subKeyCount == 0 ? std::wstring()
                               : L" (that also removes the " + std::to_wstring(copy.subKeyCount) +
                                     L" keys below it, the copy's profiles)";
}

std::wstring unreadableFix(const RegisteredCopy &copy) {
  std::wstring key = regKey(copy.name);
  std::wstring name = visibleText(copy.name);
  if (copy.subKeyOpened && !copy.nameCutUnopened && !copy.pathRead &&
      copy.error == ERROR_FILE_NOT_FOUND) {
    std::wstring add = L"if copy " + name +
                       L" is installed, give its registration the copy's "
                       L"folder: " +
                       setValue(copy.name, L"<folder of copy " + name + L">");
    if (copy.subKeyCount != 0) {
      return add + L"; keep the key: it holds " + std::to_wstring(copy.subKeyCount) +
             L" keys, the copy's profiles";
    }
    return add + L"; if it is not installed, remove the key: " + removeKey(copy.name);
  }
  if (copy.pathRead) {
    return L"if copy " + name +
           L" is installed, install it again into a folder whose path has "
           L"fewer than 260 characters; if it is not, remove the key: " +
           removeKey(copy.name) + removalNote(copy);
  }
  if (copy.nameCutUnopened) {
    return L"no copy can use a name of more than 128 characters; if copy " + name +
           L" is not installed, remove the key: " + removeKey(copy.name) + removalNote(copy);
  }
  if (!copy.nameInCodePage) {
    return L"rename the key " + name + L" " + kCopiesInRegedit +
           L" (right-click it, Rename) to a name of characters of the ANSI code page; if copy " +
           name + L" is not installed, delete the key there instead" + removalNote(copy);
  }
  return L"let every user read the key (regedit, Permissions on " + key + L"); if copy " + name +
         L" is not installed, remove the key: " + removeKey(copy.name) + removalNote(copy);
}

void checkStopsEarly(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!ownView(facts)) return;
  const std::vector<RegisteredCopy> &copies = registered(facts);
  for (size_t i = 0; i < copies.size(); ++i) {
    // A name outside the code page is a finding of its own, below.
    if (copies[i].lookupReads || !copies[i].nameInCodePage) continue;
    std::vector<std::wstring> after;
    for (size_t j = i + 1; j < copies.size(); ++j) after.push_back(visibleText(copies[j].name));
    // The last registration stops no other copy's lookup.
    if (after.empty()) continue;
    Finding &finding =
        addFinding(pFindings, "LOOKUP_STOPS_EARLY", SEVERITY_WARNING,
                   L"the library's lookup cannot read the registration " +
                       visibleText(copies[i].name) + L" (" + unreadableCause(copies[i]) +
                       L") and stops there, before the copies listed after it",
                   L"registration: " + visibleText(fullKey(copies[i].name)) +
                       L"; copies after it: " + nameList(after),
                   unreadableFix(copies[i]));
    finding.copy = copies[i].name;
    finding.key = fullKey(copies[i].name);
    if (copies[i].error != ERROR_SUCCESS) finding.errorCode = copies[i].error;
    for (size_t j = i + 1; j < copies.size(); ++j) finding.copies.push_back(copies[j].name);
    finding.details.push_back(
        L"the programs of the copies after it find no copy: no copy name, no profile keys");
    // No command: each fix here depends on whether the copy is installed, which only the
    // person knows, and its key may be a copy's registration.
  }
}

// The characters of a name that the ANSI code page cannot hold: "U+202E, U+D800".
std::wstring outsideCodePage(const std::wstring &name) {
  std::wstring list;
  forEachCharacter(
      name,
      [&](unsigned c) {
        std::string ansi;
        std::wstring one;
        if (c >= 0x10000) {
          one += (wchar_t)(0xD800 + ((c - 0x10000) >> 10));
          one += (wchar_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          one += (wchar_t)c;
        }
        if (exactAnsiOf(one, &ansi)) return;
        wchar_t code[16];
        swprintf(code, 16, L"U+%04X", c);
        if (list.find(code) == std::wstring::npos)
          list += (list.empty() ? L"" : L", ") + std::wstring(code);
      },
      [&](unsigned unit) {
        wchar_t code[16];
        swprintf(code, 16, L"U+%04X", unit);
        if (list.find(code) == std::wstring::npos)
          list += (list.empty() ? L"" : L", ") + std::wstring(code);
      });
  return list;
}

// COPY_NAME_OUTSIDE_CODE_PAGE: the lookup lists the registrations through the 8-bit call,
// which gives such a name with "?" (or a best fit) in place of what the code page lacks, and
// so never opens the registration's own key.
void checkNamesOutsideCodePage(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!ownView(facts)) return;
  const std::vector<RegisteredCopy> &copies = registered(facts);
  for (size_t i = 0; i < copies.size(); ++i) {
    const RegisteredCopy &copy = copies[i];
    if (copy.nameInCodePage) continue;
    std::wstring name = visibleText(copy.name);
    std::vector<std::wstring> after;
    // Past a key it cannot open, the lookup stops; one it opens in its place, it reads on.
    for (size_t j = i + 1; j < copies.size() && !copy.subKeyOpened; ++j) {
      after.push_back(copies[j].name);
    }
    std::wstring what = copy.subKeyOpened
                            ? L", which names another registration: the lookup reads that one's "
                              L"value in its place"
                            : L", which names no key: the lookup stops there" +
                                  std::wstring(after.empty() ? L""
                                                             : L", and never reaches the copies "
                                                               L"listed after it");
    std::wstring shownAfter;
    for (const std::wstring &other : after) {
      shownAfter += (shownAfter.empty() ? L"" : L", ") + visibleText(other);
    }
    Finding &finding = addFinding(
        pFindings, "COPY_NAME_OUTSIDE_CODE_PAGE", SEVERITY_WARNING,
        L"the registration " + name + L" has a name with characters that the ANSI code page " +
            std::to_wstring(facts.ansiCodePage) + L" cannot hold (" + outsideCodePage(copy.name) +
            L"); the library's lookup lists the registrations in that code page and gets " +
            visibleAnsi(copy.ansiName) + what + L"; copy " + name +
            L"'s programs find no copy (no copy name, no profile keys)",
        L"registration: " + visibleText(fullKey(copy.name)) + L"; the lookup reads its name as " +
            visibleAnsi(copy.ansiName) +
            (after.empty() ? std::wstring() : L"; copies after it: " + shownAfter),
        L"rename the key " + name + L" " + kCopiesInRegedit +
            L" (right-click it, Rename) to a name of characters of the code page, as the "
            L"copy's programs are to know it; if copy " +
            name + L" is not installed, " +
            (typable(copy.name) ? L"remove the key: " + regDelete(regKey(copy.name))
                                : L"delete the key there instead: its name cannot be typed as it "
                                  L"stands") +
            removalNote(copy));
    finding.copy = copy.name;
    finding.key = fullKey(copy.name);
    finding.copies = after;
    if (copy.error != ERROR_SUCCESS && !copy.subKeyOpened) finding.errorCode = copy.error;
  }
}

// COPY_NAME_NO_PROFILES: the profile-key queries hand the lookup a buffer of 128 bytes, so a
// copy name of 128 (the most the lookup reads of a name) does not fit with its terminator.
void checkNamesWithoutProfiles(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!ownView(facts)) return;
  for (const RegisteredCopy &copy : registered(facts)) {
    if (!copy.lookupReads || copy.lookupName.size() < COPY_NAME_SIZE - 1) continue;
    std::wstring name = visibleText(copy.name);
    Finding &finding = addFinding(
        pFindings, "COPY_NAME_NO_PROFILES", SEVERITY_WARNING,
        L"the copy name " + name + L" takes " + withCommas(copy.lookupName.size()) +
            L" characters as the library reads it: its lookup finds the copy, but the queries "
            L"for its profile keys give the lookup room for 127 characters and the terminator, "
            L"so they answer RC_BUFFER_TOO_SMALL and the copy's programs get no profile keys",
        L"registration: " + visibleText(fullKey(copy.name)),
        // No command: reg.exe renames no key, and a copy and its delete are two steps.
        L"give the registration a name of at most 127 characters (the package allows no "
        L"longer one): rename the key " +
            name + L" " + kCopiesInRegedit +
            L" (right-click it, Rename); the profile keys below it go with it");
    finding.copy = copy.name;
    finding.key = fullKey(copy.name);
  }
}

// REGISTRATIONS_CHANGING: the key never held still through a read.
void checkChanging(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const InstalledCopies &registry = machineOf(facts).copies.registry;
  if (!ownView(facts) || !registry.changing) return;
  Finding &finding = addFinding(
      pFindings, "REGISTRATIONS_CHANGING", SEVERITY_NOTE,
      L"registrations were added or removed while qrninfo read them, in each of its " +
          std::to_wstring(registry.readings) +
          L" reads: the findings on the registrations are of the last read, each registration "
          L"whole, but the registry may never have held that list at one moment",
      copiesKey(), L"run qrninfo --check again when no installer is at work");
  finding.key = copiesKey();
}

void checkMisspelt(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!ownView(facts)) return;
  const std::vector<RegisteredCopy> &copies = registered(facts);
  // The folders registered by a name that is no 8.3 name, counted by their keys.
  std::unordered_map<std::string, size_t> longNamed;
  for (const RegisteredCopy &copy : copies) {
    const std::string *key = copy.pathRead ? folderKeyIn(facts, registeredFolder(copy)) : nullptr;
    if (key != nullptr && !copy.spelling.shortName) ++longNamed[*key];
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    const Spelling &spelling = copies[i].spelling;
    if (!copies[i].pathRead || !spelling.misspelt) continue;
    // A lone registration by the 8.3 name is the folder's own other name: only a second
    // registration of the same folder makes it a misspelling.
    if (spelling.how == L"by its 8.3 name") {
      const std::string *key = folderKeyIn(facts, spelling.corrected);
      if (key == nullptr || longNamed.count(*key) == 0) continue;
    }
    bool taken = valueHolds(facts, copies[i], spelling.corrected);
    std::wstring name = visibleText(copies[i].name);
    Finding &finding = addFinding(
        pFindings, "REGISTRATION_MISSPELT", taken ? SEVERITY_NOTE : SEVERITY_WARNING,
        L"the registration " + name + L" names the folder " + visibleText(spelling.corrected) +
            L" " + spelling.how +
            (taken ? L": the lookup takes it, but hands the value on as it stands"
                   : L": the library's lookup never takes it for that folder"),
        visibleText(fullKey(copies[i].name)) + L": QRN Path Name = " + valueShown(copies[i]),
        L"correct the value: " + setValue(copies[i].name, spelling.corrected));
    finding.path = spelling.corrected;
    finding.copy = copies[i].name;
    finding.key = fullKey(copies[i].name);
    finding.correctedValue = spelling.corrected;
    finding.command = setCommand(copies[i].name, spelling.corrected);
    // Where the gate refuses the correction (another registration names the folder already,
    // or the folder is one no registration may name).
    finding.advice =
        taken ? L"leave the value as it stands: the lookup takes it for the folder all the same"
              : L"leave the value as it stands: the lookup never takes it, so it changes nothing "
                L"for the copy's programs, and deleting the key may take a working copy's name "
                L"and profile keys away";
    finding.details.push_back(
        taken ? L"the lookup takes the registration for the folder, but gives the value as it "
                L"stands to the copy's programs as their install path"
              : L"the library reads the value as it stands, so copy " + name +
                    L"'s programs find no copy: no copy name, no profile keys");
  }
}

// The first registration the lookup cannot read, where it stops, or null: a registration
// added to mend another finding may be listed after it and never be read.
const RegisteredCopy *lookupStop(const CheckFacts &facts) {
  for (const RegisteredCopy &copy : registered(facts)) {
    if (!copy.lookupReads) return &copy;
  }
  return nullptr;
}

// What comes first where such a registration stands: no command, since its own fix depends on
// whether its copy is installed.
std::wstring stopFirst(const RegisteredCopy &stop) {
  return L"; but first mend the registration " + visibleText(stop.name) +
         L", which the lookup cannot read and stops at, so that it never reads one listed after "
         L"it (see LOOKUP_STOPS_EARLY): " +
         unreadableFix(stop);
}

void checkUnreadViews(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!ownView(facts)) return;
  const std::vector<RegisteredCopy> &copies = registered(facts);
  if (facts.unread.empty()) return;
  // The 64-bit view's registrations by their folders' keys and by their names.
  std::unordered_set<std::string> readFolders;
  std::unordered_map<std::wstring, size_t> byName;
  for (size_t i = 0; i < copies.size(); ++i) {
    const std::string *key =
        copies[i].pathRead ? folderKeyIn(facts, registeredFolder(copies[i])) : nullptr;
    if (key != nullptr) readFolders.insert(*key);
    byName[upperCased(copies[i].name)] = i;
  }
  for (const UnreadRegistration &entry : facts.unread) {
    if (!entry.pathRead) continue;
    const std::wstring &folder = entry.folder;
    const std::string *key = folderKeyIn(facts, folder);
    auto named = byName.find(upperCased(entry.name));
    std::wstring nameTaken =
        named == byName.end() ? std::wstring() : visibleText(copies[named->second].pathText);
    // A leftover beside a registration that the library reads, or of a folder that is gone,
    // changes nothing for it.
    if (!entry.folderExists || (key != nullptr && readFolders.count(*key) != 0)) continue;
    std::wstring fix =
        nameTaken.empty()
            ? L"register it where the library reads: " + setValue(entry.name, folder)
            : L"register the copy where the library reads, under a name of its own: a copy " +
                  visibleText(entry.name) + L" is registered there already, with the folder " +
                  nameTaken;
    Finding &finding = addFinding(
        pFindings, "REGISTRATION_NOT_READ", SEVERITY_WARNING,
        L"copy " + visibleText(entry.name) + L" is registered under " +
            visibleText(entry.key.substr(0, entry.key.rfind(L'\\'))) +
            L", which the 64-bit library never reads",
        visibleText(entry.fullKey) + L": QRN Path Name = " + visibleText(entry.path), fix);
    finding.path = folder;
    finding.copy = entry.name;
    finding.key = entry.fullKey;
    const RegisteredCopy *stop = lookupStop(facts);
    if (stop != nullptr) {
      finding.fix += stopFirst(*stop);
    } else if (nameTaken.empty()) {
      finding.command = setCommand(entry.name, folder);
    }
    finding.details.push_back(L"it reads only " + copiesKey() +
                              L" in the 64-bit view of the registry, so its lookup finds no "
                              L"copy for " +
                              visibleText(folder));
  }
}

void checkHoldsOthers(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!ownView(facts)) return;
  const std::vector<RegisteredCopy> &copies = registered(facts);
  const CopiesReport &report = facts.copies;
  // The lookup from a later copy's root meets an earlier registration that holds it first:
  // each registration's holders are found by the keys of its folder's parents, in registry
  // order, so that no pair of registrations is compared.
  std::unordered_map<size_t, std::vector<size_t>> heldBy;
  for (size_t j = 0; j < copies.size(); ++j) {
    if (!copies[j].pathRead) continue;
    const std::string *key = folderKeyIn(facts, registeredFolder(copies[j]));
    if (key == nullptr || (!key->empty() && (*key)[0] == '\0')) continue;
    for (const std::string &holderKey : holderKeysOf(*key)) {
      auto found = report.byFormKey.find(holderKey);
      if (found == report.byFormKey.end()) continue;
      for (size_t i : found->second) {
        if (i >= j || !copies[i].lookupReads) continue;
        if (sameFolder(facts, registeredFolder(copies[i]), registeredFolder(copies[j]))) continue;
        heldBy[i].push_back(j);
      }
    }
  }
  // A copy registered only where the library never reads (REGISTRATION_NOT_READ): the lookup
  // from its folder meets the holder now, and once its fix registers it, while the holder is
  // listed first.
  std::unordered_set<std::string> readFolders;
  for (const RegisteredCopy &copy : copies) {
    const std::string *key = copy.pathRead ? folderKeyIn(facts, registeredFolder(copy)) : nullptr;
    if (key != nullptr) readFolders.insert(*key);
  }
  std::unordered_map<size_t, std::vector<size_t>> unreadHeldBy;
  for (size_t u = 0; u < facts.unread.size(); ++u) {
    const UnreadRegistration &entry = facts.unread[u];
    if (!entry.pathRead || !entry.folderExists) continue;
    // This copy's own is named as the copy in the root, below.
    if (!facts.root.empty() && sameFolder(facts, entry.folder, facts.root)) continue;
    const std::string *key = folderKeyIn(facts, entry.folder);
    if (key == nullptr || (!key->empty() && (*key)[0] == '\0') || readFolders.count(*key) != 0) {
      continue;
    }
    for (const std::string &holderKey : holderKeysOf(*key)) {
      auto found = report.byFormKey.find(holderKey);
      if (found == report.byFormKey.end()) continue;
      for (size_t i : found->second) {
        if (copies[i].lookupReads) unreadHeldBy[i].push_back(u);
      }
    }
  }
  // This copy, found as the holder though its root lies below it.
  bool ownRegistered = false;
  for (size_t index : report.holding) {
    ownRegistered = ownRegistered || sameFolder(facts, registeredFolder(facts, index), facts.root);
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    const RegisteredCopy &holder = copies[i];
    if (!holder.lookupReads) continue;
    std::wstring folder = registeredFolder(facts, i);
    std::vector<std::wstring> affected;
    std::vector<std::wstring> affectedNames;
    auto held = heldBy.find(i);
    if (held != heldBy.end()) {
      std::vector<size_t> &others = held->second;
      // A folder may be held by way of two keys (C:\ and C:\x): named once, in order.
      std::sort(others.begin(), others.end());
      others.erase(std::unique(others.begin(), others.end()), others.end());
      for (size_t j : others) {
        affected.push_back(visibleText(copies[j].name));
        affectedNames.push_back(copies[j].name);
      }
    }
    auto unreadHeld = unreadHeldBy.find(i);
    if (unreadHeld != unreadHeldBy.end()) {
      std::vector<size_t> &others = unreadHeld->second;
      std::sort(others.begin(), others.end());
      others.erase(std::unique(others.begin(), others.end()), others.end());
      for (size_t u : others) {
        const UnreadRegistration &entry = facts.unread[u];
        affected.push_back(visibleText(entry.name) + L" (in " + visibleText(entry.folder) +
                           L", registered where the library does not read)");
        affectedNames.push_back(entry.name);
      }
    }
    if (!ownRegistered && report.lookupResult == RC_OK && report.lookupCopy == holder.lookupName &&
        !facts.root.empty() && !sameFolder(facts, folder, facts.root)) {
      affected.push_back(L"the copy in " + visibleText(facts.root));
    }
    if (affected.empty()) continue;
    std::wstring name = visibleText(holder.name);
    std::wstring key = regKey(holder.name);
    bool live = holder.folderHoldsLibrary;
    std::wstring fix =
        live ? L"copy " + name + L" is installed in " + visibleText(folder) +
                   L": install it again into a folder of its own that holds no other copy, then "
                   L"remove it from " +
                   visibleText(folder) + L" with its installer"
             : L"no copy lies in " + visibleText(folder) + L" itself (it has no BIN\\" +
                   kLibraryName + L"): if copy " + name +
                   L" is installed in a folder below it, give that folder: " +
                   setValue(holder.name, L"<folder of copy " + name + L">") + L"; if copy " + name +
                   L" is not installed, remove its registration: " + removeKey(holder.name) +
                   removalNote(holder);
    Finding &finding =
        addFinding(pFindings, "REGISTRATION_HOLDS_OTHERS", SEVERITY_WARNING,
                   L"the registration " + name + L" names " + visibleText(folder) +
                       (isDriveRoot(folder) ? L", a drive root," : L",") +
                       L" which holds other copies' folders: the library's lookup takes " + name +
                       L" for each of them",
                   visibleText(fullKey(holder.name)) + L": " + valueShown(holder) +
                       L"; copies affected: " + nameList(affected),
                   fix);
    if (!folder.empty()) finding.path = folder;
    finding.copy = holder.name;
    finding.key = fullKey(holder.name);
    finding.copies = affectedNames;
    finding.details.push_back(L"the lookup reads " + name +
                              L" first; their programs get its copy name, profile keys and "
                              L"install path");
    // No command: whether a copy lies below the folder decides between the two.
  }
}

void checkMoved(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  size_t moved = movedCopy(facts);
  if (moved == SIZE_MAX) return;
  const RegisteredCopy &copy = registered(facts)[moved];
  std::wstring name = visibleText(copy.name);
  std::wstring folder = visibleText(registeredFolder(facts, moved));
  std::wstring root = visibleText(facts.root);
  // Where it lies now is where its programs load it from: the registration must name that.
  // A package's removal would take the registration and leave the files, and its install is
  // refused in a folder that holds a library; its maintenance takes the folder from its own
  // record, which follows the registration.
  bool typed = typable(copy.name) && typable(facts.root);
  std::wstring command = typed ? registerHere(facts, copy.name, facts.root) : std::wstring();
  Finding &finding = addFinding(
      pFindings, "REGISTRATION_MOVED", SEVERITY_WARNING,
      L"copy " + name + L" looks moved here: it is registered in " + folder +
          L", which no longer exists",
      visibleText(fullKey(copy.name)) + L": " + valueShown(copy) + L"; install root: " + root,
      L"register copy " + name + L" where it lies now: " +
          (typed ? command : setValue(copy.name, facts.root)));
  finding.path = facts.root;
  finding.details.push_back(
      L"this copy's folder, which no registration holds, has the same name, so the library's "
      L"lookup finds no copy for it");
  finding.details.push_back(L"moving " + root + L" back to " + folder + L" would do as well");
  finding.copy = copy.name;
  finding.key = fullKey(copy.name);
  if (typed) finding.command = command;
}

bool nameTaken(const CheckFacts &facts, const std::wstring &name) {
  for (const RegisteredCopy &copy : registered(facts)) {
    if (sameText(copy.name, name)) return true;
  }
  return packageRecordOf(machineOf(facts).packages, name) != nullptr;
}

// A name for the copy at the root, which has none: the package's, where its record names this
// folder; else the folder's own where no copy or package has it and a command can carry it as
// it stands; else one made from it. *pOwner gets the copy that has the folder's name, if any.
std::wstring nameForCopy(const CheckFacts &facts, std::wstring *pOwner) {
  for (const PackageRecord &record : machineOf(facts).packages) {
    if (!record.installDir.empty() && sameFolder(facts, record.installDir, facts.root))
      return record.name;
  }
  std::wstring base = lastComponent(facts.root);
  bool plain = !base.empty() && base.size() <= 64;
  for (wchar_t c : base) {
    plain = plain && ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                      (c >= L'0' && c <= L'9') || c == L'_' || c == L'-' || c == L'.');
  }
  if (!plain) base = L"QRNCOPY";
  if (!nameTaken(facts, base)) return base;
  if (pOwner != nullptr) *pOwner = base;
  for (int n = 2;; ++n) {
    std::wstring name = base + L"_" + std::to_wstring(n);
    if (!nameTaken(facts, name)) return name;
  }
}

// The registration of the copy at the root under `name`: the commands, or where the root
// cannot be typed, the same in Registry Editor.
std::wstring registerRoot(const CheckFacts &facts, const std::wstring &name) {
  return typable(name) && typable(facts.root) ? registerHere(facts, name, facts.root)
                                              : setValue(name, facts.root);
}

std::wstring unregisteredFix(const CheckFacts &facts) {
  std::wstring owner;
  std::wstring name = nameForCopy(facts, &owner);
  for (const PackageRecord &record : machineOf(facts).packages) {
    if (record.name == name && !record.installDir.empty()) {
      return L"its package installed it here as copy " + visibleText(name) +
             L" and its registration is gone: register it again as the package did: " +
             registerRoot(facts, name);
    }
  }
  // Its package installs no copy into a folder that holds a library already, and a package
  // of a name that is registered elsewhere would repair that folder, not this one.
  return L"register it under a name of its own, " + visibleText(name) + L": " +
         registerRoot(facts, name);
}

// Why the fix registers the copy so: the reasons beside unregisteredFix's command.
std::vector<std::wstring> unregisteredDetails(const CheckFacts &facts) {
  std::vector<std::wstring> details = {
      L"its programs get no copy name and no profile keys until it is registered"};
  std::wstring owner;
  std::wstring name = nameForCopy(facts, &owner);
  for (const PackageRecord &record : machineOf(facts).packages) {
    if (record.name == name && !record.installDir.empty()) return details;
  }
  if (!owner.empty()) {
    details.push_back(L"the name " + visibleText(owner) +
                      L" is another copy's: this one looks copied from it, and its package "
                      L"would only repair that copy");
  }
  details.push_back(L"its programs take their profile keys from that name");
  return details;
}

// The registration that names this copy's folder by the share that its mapped drive stands
// for (Z:\qrn as \\server\share\qrn), which the lookup, comparing text, never takes for the
// root; or null.
const RegisteredCopy *shareRegistration(const CheckFacts &facts) {
  if (facts.rootShare.empty() || !facts.copies.holding.empty()) return nullptr;
  for (const RegisteredCopy &copy : registered(facts)) {
    if (copy.pathRead && sameEntry(registeredFolder(copy), facts.rootShare)) return &copy;
  }
  return nullptr;
}

void checkShareRegistration(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const RegisteredCopy *copy = shareRegistration(facts);
  if (copy == nullptr) return;
  std::wstring name = visibleText(copy->name);
  std::wstring drive = facts.root.substr(0, 2);
  std::wstring share = facts.rootShare.substr(0, facts.rootShare.size() - (facts.root.size() - 2));
  Finding &finding = addFinding(
      pFindings, "REGISTRATION_MISSPELT", SEVERITY_WARNING,
      L"the registration " + name + L" names this copy's folder by the share that drive " + drive +
          L" stands for, " + visibleText(facts.rootShare) +
          L": the library compares the value as text with the root its programs load it "
          L"from, " +
          visibleText(facts.root) + L", so its lookup finds no copy for them",
      visibleText(fullKey(copy->name)) + L": QRN Path Name = " + visibleText(copy->pathText) +
          L"; install root: " + visibleText(facts.root) + L" (" + drive + L" is " +
          visibleText(share) + L")",
      // A drive is mapped for each logon: the machine's registration can name it only where
      // every account that runs the copy's programs maps it alike.
      L"if every account that runs copy " + name + L"'s programs maps " + drive + L" to " +
          visibleText(share) + L", register the copy by that drive: " +
          setValue(copy->name, facts.root) + L"; if not, start its programs from " +
          visibleText(facts.rootShare) + L"\\BIN, the folder the registration names");
  finding.path = facts.root;
  finding.copy = copy->name;
  finding.key = fullKey(copy->name);
}

void checkRegistration(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const CopiesReport &copies = facts.copies;
  const InstalledCopies &registry = machineOf(facts).copies.registry;
  // A root the library cannot read is named with its own set-up; the lookup has nothing to
  // look for.
  if (facts.root.empty() || !facts.rootInAnsi) return;
  if (facts.own.gathered && !facts.own.pathReadable) return;
  std::wstring root = visibleText(facts.root);
  if (copies.holding.empty()) {
    if (movedCopy(facts) != SIZE_MAX || rootRegisteredAmiss(facts) ||
        shareRegistration(facts) != nullptr) {
      return;
    }
    // The key in full is the JSON's "key", and the details'.
    std::wstring registeredText = L"the copies' key cannot be read";
    if (registry.state == COPIES_KEY_READ) {
      registeredText = counted(registry.copies.size(), L"copy", L"copies") + L" registered";
    } else if (registry.state == COPIES_KEY_MISSING) {
      registeredText = L"no copies' key";
    }
    Finding &finding =
        addFinding(pFindings, "ROOT_NOT_REGISTERED", SEVERITY_WARNING,
                   L"no registered copy holds the install root, so the lookup finds no copy for it",
                   L"install root: " + root + L"; " + registeredText, unregisteredFix(facts));
    finding.path = facts.root;
    finding.key = copiesKey();
    std::wstring name = nameForCopy(facts, nullptr);
    // A registration the lookup cannot read stops it (LOOKUP_STOPS_EARLY): a new one listed
    // after it would never be reached, so that one is mended first, and the fix is no command.
    const RegisteredCopy *stop = lookupStop(facts);
    if (stop != nullptr) {
      finding.fix += stopFirst(*stop);
    } else if (typable(name) && typable(facts.root)) {
      finding.command = registerHere(facts, name, facts.root);
    }
    finding.details = unregisteredDetails(facts);
    finding.details.push_back(L"the copies are registered under " + copiesKey() +
                              (registry.state == COPIES_KEY_MISSING ? L", which does not exist"
                               : registry.state == COPIES_KEY_READ  ? L""
                                                                    : L", which cannot be read"));
    if (registry.state != COPIES_KEY_READ && registry.error != ERROR_SUCCESS) {
      finding.errorCode = registry.error;
    }
    return;
  }
  // Registrations of folders above the root are named by REGISTRATION_HOLDS_OTHERS.
  std::vector<std::wstring> same;
  std::vector<std::wstring> sameNames;
  for (size_t index : copies.holding) {
    if (sameFolder(facts, registeredFolder(facts, index), facts.root)) {
      same.push_back(visibleText(registered(facts)[index].name));
      sameNames.push_back(registered(facts)[index].name);
    }
  }
  if (same.size() > 1) {
    std::wstring taken = copies.lookupResult == RC_OK ? visibleAnsi(copies.lookupCopy) : L"none";
    Finding &finding =
        addFinding(pFindings, "ROOT_IN_SEVERAL_COPIES", SEVERITY_WARNING,
                   L"this copy's folder is registered more than once, and the library's lookup "
                   L"takes the first that the registry lists",
                   L"install root: " + root + L"; registered as " + nameList(same) +
                       L"; the lookup takes " + taken,
                   L"none that is safe by hand: every one of these registrations names this copy's "
                   L"folder, so removing one may take a working copy's name and profiles away; "
                   L"this copy's programs use the name " +
                       taken + L" and the profile keys below it");
    finding.path = facts.root;
    if (copies.lookupResult == RC_OK) finding.copy = wideFromAnsi(copies.lookupCopy);
    finding.copies = sameNames;
  }
  if (copies.lookupResult != RC_OK) {
    // An unreadable registration before the first holder is named with the machine's checks,
    // as is a first holder whose name the lookup cannot list.
    size_t firstUnread = machineOf(facts).copies.firstUnread;
    if (firstUnread < copies.holding[0] ||
        (firstUnread == copies.holding[0] && !registered(facts)[firstUnread].nameInCodePage)) {
      return;
    }
    Finding &finding =
        addFinding(pFindings, "LOOKUP_STOPS_EARLY", SEVERITY_WARNING,
                   L"a copy holds the install root, but the library's lookup ends before it and "
                   L"finds no copy",
                   L"install root: " + root + L"; lookup result " +
                       wideFromUtf8(lookupResultText(copies.lookupResult)),
                   L"qrninfo --copies lists the registrations in the order the lookup reads them");
    finding.copies.push_back(registered(facts)[copies.holding[0]].name);
  }
}

void checkRegisteredPaths(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!ownView(facts)) return;
  const CopiesReport &copies = facts.copies;
  size_t moved = movedCopy(facts);
  for (size_t i = 0; i < copies.registry.copies.size(); ++i) {
    const RegisteredCopy &copy = copies.registry.copies[i];
    // A folder whose read got no answer may hold the copy: only one known gone is named.
    if (!copy.pathRead || !copy.folderAbsent) continue;
    // A folder that exists under another spelling, or that was moved, is named above.
    if (copy.spelling.misspelt || i == moved) continue;
    std::wstring name = visibleText(copy.name);
    // A copy its package installed goes with the package, which takes the registration and
    // its own record along; a registration nobody keeps a record of goes by hand.
    bool packaged = packageRecordOf(machineOf(facts).packages, copy.name) != nullptr;
    std::wstring fix =
        packaged ? L"remove copy " + name + L" with its package (Apps, QRN (" + name +
                       L"), Uninstall): that takes its registration and the package's record "
                       L"of it too"
                 : L"no package keeps a record of copy " + name + L": remove the key: " +
                       removeKey(copy.name) + removalNote(copy);
    Finding &finding =
        addFinding(pFindings, "REGISTERED_PATH_MISSING", SEVERITY_NOTE,
                   copy.pathText.empty()
                       ? L"a registered copy's \"QRN Path Name\" is empty: it names no folder"
                       : L"a registered copy's \"QRN Path Name\" names a folder that does not "
                         L"exist",
                   visibleText(fullKey(copy.name)) + L": " + valueShown(copy), fix);
    // An empty value names no path: the field is left out, as the schema has it.
    if (!copy.pathText.empty()) finding.path = copy.pathText;
    finding.copy = copy.name;
    finding.key = fullKey(copy.name);
    if (!packaged) finding.command = removeCommand(copy.name);
  }
}

const Check kRegistrationChecks[] = {
    checkChanging,          checkNamesOutsideCodePage, checkNamesWithoutProfiles, checkMisspelt,
    checkUnreadViews,       checkHoldsOthers,          checkStopsEarly,           checkMoved,
    checkShareRegistration, checkRegistration,         checkRegisteredPaths};

// The commands of these fixes are typed in a command prompt run as administrator; /reg:64
// names the 64-bit view of the registry, the one the library reads.
const FindingCode kRegistrationCodes[] = {
    {"ROOT_NOT_REGISTERED", "w  no registered copy holds the install root",
     "No copy registered under HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES names "
     "this copy's install root or a folder that holds it, by the library's own containment "
     "test.\n\n"
     "The library's lookup finds no copy for the root: the copy's programs get no copy name "
     "and no profile keys.\n\n"
     "Register it where it lies: the finding gives the reg add, under the name the package's "
     "own record gives this folder, else under a name of its own (the folder's, where no copy "
     "has it; a copy copied from a registered one gets a name of its own, as the original "
     "keeps its registration). Its package installs no copy into a folder that holds a "
     "library already, and a repair of a copy of the same name lays that copy out in its own "
     "folder, not here. Where another finding names a misspelt registration of the root, one "
     "by the share that its mapped drive stands for, or one where the library never looks, "
     "that one is the cause, and this finding is not given.",
     false},
    {"ROOT_IN_SEVERAL_COPIES", "w  this copy's folder is registered more than once",
     "Two or more registrations name this copy's install root.\n\n"
     "The library's lookup takes the first that the registry lists, so the copy's programs "
     "use that registration's name and profile keys; which one that is can change when a "
     "registration is added or removed.\n\n"
     "No fix is safe by hand: each of the registrations names this copy's folder, and "
     "removing one may take a working copy's name and profiles away. Find out which copy is "
     "installed there (qrninfo --copies lists them) and remove the others with their "
     "installers.",
     false},
    {"REGISTRATION_HOLDS_OTHERS", "w  a registration of C:\\ or a parent takes other copies",
     "A registration names a folder that holds other copies' folders (a drive's root, or a "
     "parent folder), and the library's lookup, which reads the registrations in order and "
     "takes the first that holds the root, reads it before theirs.\n\n"
     "The other copies' programs get that registration's copy name, profile keys and "
     "install path. The finding names the copies affected, this one too where its lookup "
     "lands there, and a copy registered only where the library does not read "
     "(REGISTRATION_NOT_READ), whose lookup lands there now.\n\n"
     "Where a copy is installed in the folder itself, install it again into a folder of its "
     "own that holds no other copy, then remove it from the old folder with its installer. "
     "Where no copy lies in the folder itself, the registration is wrong: give it the "
     "copy's real folder (reg add) or, if the copy is not installed, remove it (reg "
     "delete), which also removes the keys below it, the copy's profiles. Which of the two "
     "applies only the person knows, so no command is given.",
     false},
    {"REGISTRATION_MOVED", "w  this copy looks moved out of a registered folder",
     "A registered copy's folder no longer exists, and this copy's folder, which no "
     "registration holds, has the same name or the copy's name: it looks like the copy was "
     "moved here by hand.\n\n"
     "The registration still names the old folder, so the library's lookup finds no copy "
     "for this one.\n\n"
     "Register the copy where it lies now: the finding gives the reg add of its "
     "registration and, for a copy its package installed, of the package's record of its "
     "folder (HKLM\\SOFTWARE\\VYN\\QRN\\PACKAGES\\<copy>, InstallDir), which its repair, "
     "removal and upgrades go by. Moving the folder back does as well. A removal with its "
     "installer would take the registration and leave the files, and the package installs "
     "no copy into a folder that holds a library already.",
     false},
    {"LOOKUP_STOPS_EARLY", "w  an unreadable registration stops the lookup",
     "The library's lookup cannot read a registration (its key cannot be opened, its name "
     "is longer than the 128 characters the lookup reads, its \"QRN Path Name\" is missing, "
     "unreadable or longer than the lookup reads) and stops there.\n\n"
     "The copies registered after it are never reached: their programs find no copy, no "
     "copy name and no profile keys. The finding names the registration and those copies, "
     "whichever copy qrninfo runs from.\n\n"
     "Where the copy of the broken registration is installed, mend the registration (give "
     "it its folder with reg add, let every user read the key); where it is not, remove the "
     "key with reg delete, which also removes the keys below it, the copy's profiles (where "
     "only the value is missing and the key holds such keys, the fix keeps it). Which of the "
     "two applies only the person knows, and the key may be an installed copy's: no command "
     "is given. A repair mends nothing here. qrninfo --copies lists the registrations in the "
     "order the lookup reads them.",
     false},
    {"COPY_NAME_OUTSIDE_CODE_PAGE", "w  a registration's name that the lookup lists as \"?\"",
     "A registration's name holds characters that the ANSI code page cannot hold. The "
     "library's lookup lists the registrations through the 8-bit call, which gives such a name "
     "with \"?\" (or a best fit) in place of what the code page lacks, and so never opens the "
     "registration's own key.\n\n"
     "The copy's programs find no copy: no copy name, no profile keys. Where the name the "
     "lookup gets names no key, it stops there, and the copies listed after it are never "
     "reached either; where it names another registration, the lookup reads that one's value "
     "in its place.\n\n"
     "Rename the key in Registry Editor (right-click it, Rename) to a name of characters of the "
     "code page, as the copy's programs are to know it; reg.exe renames no key. Where the copy "
     "is not installed, remove the key (reg delete, or in Registry Editor where its name cannot "
     "be typed), which also removes the keys below it, the copy's profiles.",
     false},
    {"COPY_NAME_NO_PROFILES", "w  a copy name of 128 characters: no profile keys",
     "A copy name takes 128 characters as the library reads it, the most its lookup reads of "
     "a name.\n\n"
     "The lookup finds the copy, but the queries for its profile keys give it room for 127 "
     "characters and the terminator, so they answer RC_BUFFER_TOO_SMALL and the copy's "
     "programs get no profile keys.\n\n"
     "Give the registration a name of at most 127 characters (the package allows no longer "
     "one): rename the key in Registry Editor (right-click it, Rename); the profile keys below "
     "it go with it. No command is given: reg.exe renames no key, and a copy and a removal "
     "would be two steps.",
     false},
    {"REGISTRATION_NOT_READ", "w  a copy registered in the 32-bit view or under HKCU",
     "A copy is registered where the 64-bit library never looks: in the 32-bit view of the "
     "registry (WOW6432Node) or under HKEY_CURRENT_USER. It reads only "
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES in the 64-bit view.\n\n"
     "The library's lookup finds no copy for that folder.\n\n"
     "Register the copy where the library reads (reg add ... /reg:64); the entry where it is "
     "now can stay, the library never reads it. Where a copy of the same name is registered "
     "there already, register this one under a name of its own.",
     false},
    {"REGISTRATION_MISSPELT",
     "w  a value names a folder in another spelling (quotes, /)\n"
     "n  (a trailing dot or space, an 8.3 name: the lookup holds)",
     "A registration's \"QRN Path Name\" names an existing folder in a spelling of its own: "
     "in quotes, with forward slashes, with a %VARIABLE% (as REG_EXPAND_SZ or not: the "
     "library expands nothing), through \\\\?\\, with a trailing dot or space, or by its 8.3 "
     "name while another registration names it by its long name; or, for a copy on a mapped "
     "drive, by the share the drive stands for (\\\\server\\share\\qrn for Z:\\qrn).\n\n"
     "The library reads the value as it stands. A warning (quotes, slashes, a variable): its "
     "lookup never takes the registration for that folder, and the copy's programs find no "
     "copy. A note (a trailing dot or space, an 8.3 name): the "
     "lookup takes it, but hands the value on as it stands as the copy's install path.\n\n"
     "Correct the value: the finding gives the reg add command with the folder's own "
     "spelling. For a mapped drive's copy, register it by the drive only where every account "
     "that runs its programs maps the drive alike; else start them from the share. Where "
     "another registration names the folder already (or will once its own misspelling, listed "
     "before, is corrected), the misspelt one is a duplicate: corrected, it would register the "
     "folder a second time (ROOT_IN_SEVERAL_COPIES), so no command is given; leave it as it "
     "stands, since deleting the key may take a working copy's name and profile keys away.",
     false},
    {"REGISTERED_PATH_MISSING", "n  a registered copy's folder does not exist",
     "A registered copy's \"QRN Path Name\" names a folder that does not exist (and is "
     "neither misspelt nor moved: REGISTRATION_MISSPELT and REGISTRATION_MOVED name those), "
     "or is empty. Only a folder that the system says is not there, on a drive or share that "
     "answers, is taken for gone: one it could not look at (a share or a drive that is not "
     "reachable now, as in an administrator's prompt that maps no drives; a folder it may not "
     "look into) may hold its copy, gets no finding, and its key is never deleted; qrninfo "
     "--copies says that it cannot be looked at now.\n\n"
     "The registration is left over from a copy that is gone: it misleads the tools that "
     "list the copies, and an unreadable one could stop the lookup (LOOKUP_STOPS_EARLY).\n\n"
     "For a copy its package installed (the package keeps a record of it), remove it with "
     "its package, which takes the registration and its record too. Else remove the key "
     "(reg delete), which also removes the keys below it, the copy's profiles.",
     false},
    {"REGISTRATIONS_CHANGING", "n  registrations changed during every read of them",
     "Registrations were added or removed while qrninfo read them, in each of its reads.\n\n"
     "The findings on the registrations are of the last read, each registration whole, but "
     "the registry may never have held that list at one moment: an installer at work changes "
     "it.\n\n"
     "Run qrninfo --check again when no installer is at work.",
     false},
};

}  // namespace

FindingCodeTable registrationCodes() {
  return codeTable(FAMILY_REGISTRATIONS, "Registrations", "the registrations of the copies",
                   kRegistrationCodes);
}

std::wstring registeredFolder(const RegisteredCopy &copy) {
  if (!copy.folder.empty()) return copy.folder;
  std::wstring folder = copy.spelling.misspelt ? copy.spelling.corrected : copy.pathText;
  // "C:\" stays as it is: "C:" alone names the drive's current folder.
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

std::wstring registeredFolder(const CheckFacts &facts, size_t index) {
  return registeredFolder(registrations(facts)[index]);
}

void registrationFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  runChecks(kRegistrationChecks, facts, pFindings);
}
