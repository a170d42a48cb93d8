#include "report/copies_report.h"

#include <algorithm>

#include "copies/copies.h"
#include "report/folder_keys.h"
#include "report/library.h"
#include "report/trace_print.h"
#include "result_codes.h"
#include "text/output.h"
#include "text/utf8.h"
#include "text/visible_text.h"
// Last: it brings in the platform header.
#include "entry/entry.h"

namespace {

// A root that the library refuses as its own (a name ending in a dot or a space, no drive or
// share): its read of its path fails. A path that gives no root has none to judge.
bool rootReads(const std::wstring &modulePath, const std::string &ansiRoot) {
  return installRootOfModule(modulePath).empty() || sqloIsSoundRoot(ansiRoot.c_str());
}

// The module path, and whether the library can read it as its own: false where its read
// fails, for a character without a form in the ANSI code page or a path whose 8-bit form
// does not fit its buffer.
bool libraryReadsPath(const std::wstring &path) {
  std::string ansi;
  std::string root;
  return !path.empty() && exactAnsiOf(path, &ansi) && ansi.size() < MODULE_PATH_SIZE &&
         exactAnsiOf(installRootOfModule(path), &root) && rootReads(path, root);
}

// qrninfo's copy of the core has globals of its own, not those of the loaded library:
// the root is put there as the library derived its own, and no copy is known yet, so that
// the lookup scans for this root.
void setCoreInstallRoot(const std::string &root) {
  memset(g_szCopyName, 0, sizeof g_szCopyName);
  memset(g_szInstallPath, 0, sizeof g_szInstallPath);
  strncpy(g_szInstallPath, root.c_str(), INSTALL_PATH_SIZE - 1);
}

std::string pathNote(const RegisteredCopy &copy, const CopyFacts &facts) {
  if (!copy.pathRead) {
    return std::string(copy.subKeyOpened ? "\"QRN Path Name\" unreadable: "
                                         : "sub-key unreadable: ") +
           systemErrorText(copy.error);
  }
  std::string note = facts.pathState == FOLDER_THERE    ? "exists"
                     : facts.pathState == FOLDER_ABSENT ? "does not exist"
                                                        : "cannot be looked at now";
  if (!copy.nameInCodePage) {
    note += "; the library's lookup lists the name as " + shownAnsi(copy.ansiName) +
            (copy.subKeyOpened ? ", another key's" : " and opens no key by it");
  }
  if (facts.holdsRoot) note += "; holds the install root";
  if (wideFromAnsi(copy.path) != copy.pathText) {
    note += "; the library reads it as " + shownAnsi(copy.path);
  }
  if (copy.valueType != REG_SZ) {
    note += "; stored as " + utf8FromWide(valueTypeName(copy.valueType)) +
            (isTextType(copy.valueType) ? "" : ", whose bytes the library's lookup reads as text");
  }
  if (copy.pathBytes > kLookupPathBytes) {
    note += "; " + std::to_string(copy.pathBytes) + " bytes, more than the " +
            std::to_string(kLookupPathBytes) + " the library's lookup reads";
  }
  return note;
}

}  // namespace

std::string shownAnsi(const std::string &ansiText) { return visibleText(utf8FromAnsi(ansiText)); }

std::string holdingList(const CopiesReport &report) {
  std::string list;
  for (size_t index : report.holding) {
    list += (list.empty() ? "" : ", ") + shown(report.registry.copies[index].name);
  }
  return list;
}

std::wstring installRootOfModule(const std::wstring &modulePath) {
  // The file name goes, then the module's own folder; a module directly under a drive
  // root has no install root.
  std::wstring folder = modulePath.substr(0, modulePath.rfind(L'\\'));
  size_t cut = folder.rfind(L'\\');
  return cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut);
}

CopiesReport describeCopies(HMODULE library) { return describeCopiesAt(modulePathOf(library)); }

std::vector<size_t> holdersOf(const CopiesReport &report, const std::string &rootForm) {
  std::vector<size_t> holders;
  for (const std::string &key : holderKeysOf(rootForm)) {
    auto found = report.byFormKey.find(key);
    if (found != report.byFormKey.end()) {
      holders.insert(holders.end(), found->second.begin(), found->second.end());
    }
  }
  std::sort(holders.begin(), holders.end());
  return holders;
}

CopiesReport describeCopiesAt(const std::wstring &modulePath) {
  CopiesReport report;
  report.requested = true;
  report.rootReadable = libraryReadsPath(modulePath);
  // Cut in wide characters, then taken to the code page.
  report.rootReadable =
      report.rootReadable && exactAnsiOf(installRootOfModule(modulePath), &report.installRoot);
  char name[COPY_NAME_SIZE] = {0};
  // The lookup runs within the registry's read, so that what it finds is of the same
  // registrations; it is made afresh each time the key changed under the read.
  report.registry = readInstalledCopies([&] {
    setCoreInstallRoot(report.installRoot);
    memset(name, 0, sizeof name);
    report.lookupResult = sqloFindInstalledCopy(name, sizeof name);
    report.lookupPath = report.lookupResult == RC_OK ? g_szInstallPath : "";
  });
  const std::vector<RegisteredCopy> &copies = report.registry.copies;
  for (size_t index = 0; index < copies.size(); ++index) {
    if (copies[index].formKnown) report.byFormKey[folderKeyOf(copies[index].form)].push_back(index);
    if (!copies[index].lookupReads && report.firstUnread == SIZE_MAX) report.firstUnread = index;
  }
  // An empty root is held by nothing: the lookup never scans for it.
  if (!report.installRoot.empty()) {
    report.holding = holdersOf(report, libraryFormOf(report.installRoot));
  }
  report.facts.resize(copies.size());
  for (size_t index : report.holding) report.facts[index].holdsRoot = true;
  for (size_t index = 0; index < copies.size(); ++index) {
    // By its real name: a folder that the code page cannot name still exists.
    CopyFacts &facts = report.facts[index];
    facts.pathState =
        copies[index].pathRead ? folderStateOf(copies[index].pathText) : FOLDER_UNANSWERED;
    facts.pathExists = facts.pathState == FOLDER_THERE;
  }
  if (report.lookupResult == RC_OK) {
    report.lookupCopy = name;
    for (size_t i = 0; i < copies.size(); ++i) {
      report.facts[i].foundByLookup = copies[i].ansiName == report.lookupCopy;
    }
  }
  return report;
}

CopiesReport describeCopiesFrom(const CopiesReport &machine, const std::wstring &modulePath,
                                const std::string *rootKey) {
  CopiesReport report;
  report.requested = true;
  report.registry.state = machine.registry.state;
  report.registry.error = machine.registry.error;
  report.registry.enumerationError = machine.registry.enumerationError;
  report.registry.changing = machine.registry.changing;
  report.rootReadable = libraryReadsPath(modulePath) &&
                        exactAnsiOf(installRootOfModule(modulePath), &report.installRoot);
  report.lookupResult = RC_COPY_NOT_FOUND;
  if (!report.rootReadable || report.installRoot.empty()) return report;
  // A key of an 8-bit form is that form folded: its holders are the same.
  bool keyIsForm = rootKey != nullptr && (rootKey->empty() || (*rootKey)[0] != '\0');
  report.holding = holdersOf(machine, keyIsForm ? *rootKey : libraryFormOf(report.installRoot));
  // The lookup walks in registry order and stops at the first registration it cannot read.
  if (!report.holding.empty() && report.holding[0] < machine.firstUnread) {
    const RegisteredCopy &copy = machine.registry.copies[report.holding[0]];
    report.lookupResult = RC_OK;
    report.lookupCopy = copy.lookupName;
    report.lookupPath = copy.path;
  }
  return report;
}

std::string holdingSummary(const CopiesReport &report) {
  if (!report.rootReadable) {
    return "The library cannot read its own path in the ANSI code page, so it has no install "
           "root and no copy holds it.";
  }
  if (report.installRoot.empty()) {
    return "The library has no install root (it lies directly under a drive root), so no "
           "copy holds it.";
  }
  switch (report.holding.size()) {
    case 0:
      return "No registered copy holds the install root.";
    case 1:
      return "One registered copy holds the install root: " + holdingList(report) + ".";
    default:
      return std::to_string(report.holding.size()) +
             " registered copies hold the install root: " + holdingList(report) +
             "; the lookup takes the first that the registry lists.";
  }
}

std::string keySummary(const InstalledCopies &registry) {
  switch (registry.state) {
    case COPIES_KEY_READ:
      if (registry.enumerationError == ERROR_SUCCESS) return std::string();
      return "The listing of the key stopped early: " + systemErrorText(registry.enumerationError);
    case COPIES_KEY_MISSING:
      return "The key does not exist: no copy is registered.";
    case COPIES_KEY_DENIED:
      return "The key may not be read: " + systemErrorText(registry.error);
    default:
      return "The key cannot be opened: " + systemErrorText(registry.error);
  }
}

std::string lookupResultText(uint32_t result) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", result);
  const char *name = resultCodeName(result);
  return name != nullptr ? std::string(text) + " " + name : std::string(text);
}

void printCopies(std::string *out, const CopiesReport &report) {
  const InstalledCopies &registry = report.registry;
  appendf(out, "Installed copies (%s)\n", kInstalledCopiesKeyText);
  appendf(out, "  install root      %s\n",
          report.installRoot.empty() ? "(none)" : shownAnsi(report.installRoot).c_str());
  std::string keyText = keySummary(registry);
  if (!keyText.empty()) appendf(out, "  %s\n", keyText.c_str());
  if (registry.changing) {
    appendf(out,
            "  The key gained or lost registrations during each of %u reads: the list is that of "
            "the last read.\n",
            registry.readings);
  }
  if (registry.state == COPIES_KEY_READ && registry.copies.empty()) {
    appendf(out, "  (no copy registered)\n");
  }
  // * marks the copy that the library's own lookup returns.
  for (size_t i = 0; i < registry.copies.size(); ++i) {
    const RegisteredCopy &copy = registry.copies[i];
    const CopyFacts &facts = report.facts[i];
    appendf(out, "  %c %s\n", facts.foundByLookup ? '*' : ' ', shown(copy.name).c_str());
    if (copy.pathRead) appendf(out, "      %s\n", shown(copy.pathText).c_str());
    appendf(out, "      %s\n", pathNote(copy, facts).c_str());
  }
  appendf(out, "  %s\n", holdingSummary(report).c_str());
  if (report.lookupResult == RC_OK) {
    appendf(out, "  The library's lookup finds %s (* above), registered as %s.\n",
            shownAnsi(report.lookupCopy).c_str(), shownAnsi(report.lookupPath).c_str());
  } else {
    appendf(out, "  The library's lookup finds no copy: %s.\n",
            lookupResultText(report.lookupResult).c_str());
  }
}
