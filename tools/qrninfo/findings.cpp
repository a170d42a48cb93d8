#include "findings.h"

#include <string.h>

#include "copies/copies.h"
#include "envpath/envpath.h"
#include "installed_copies.h"
#include "library.h"
#include "result_codes.h"
#include "utf8.h"
#include "visible_text.h"

namespace {

const char *const kSearchedDlls[] = {"QRNINSTALL_ZUDUVED364.dll", "QRNOSSE_ZUDUVED364.dll"};

// Windows compares file names without regard to letter case, in all scripts.
bool sameText(const std::string &a, const std::string &b) {
  std::wstring wa = wideFromUtf8(a);
  std::wstring wb = wideFromUtf8(b);
  return CompareStringOrdinal(wa.data(), (int)wa.size(), wb.data(), (int)wb.size(), TRUE) ==
         CSTR_EQUAL;
}

// The library's own prefix test: ASCII letters in either case, over the root's length.
bool beginsWithText(const std::string &text, const std::string &prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    unsigned char a = (unsigned char)text[i];
    unsigned char b = (unsigned char)prefix[i];
    if (a >= 'A' && a <= 'Z') a = (unsigned char)(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = (unsigned char)(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Two folders are one when each holds the other by the library's containment test (short
// forms included); folders the ANSI code page cannot name are compared as text.
bool sameFolder(const std::string &a, const std::string &b) {
  std::string ansiA;
  std::string ansiB;
  if (exactAnsiOf(a, &ansiA) && exactAnsiOf(b, &ansiB)) {
    return sqloPathIsWithin(ansiA.c_str(), ansiB.c_str()) == 1 &&
           sqloPathIsWithin(ansiB.c_str(), ansiA.c_str()) == 1;
  }
  return sameText(a, b);
}

std::string searchPath(const std::string &pathValue, const char *name) {
  std::wstring path = wideFromUtf8(pathValue);
  std::wstring wideName = wideFromUtf8(name);
  std::vector<wchar_t> found(MAX_PATH + 1);
  for (;;) {
    DWORD n = SearchPathW(path.c_str(), wideName.c_str(), nullptr, (DWORD)found.size(),
                          found.data(), nullptr);
    if (n == 0) return std::string();
    if (n < found.size()) return utf8FromWide(found.data(), n);
    found.resize((size_t)n + 1);
  }
}

size_t wideLength(const EnvValue &value) { return wideFromUtf8(value.value).size(); }

std::string withCommas(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string firstEntry(const std::string &value) { return value.substr(0, value.find(';')); }

// Text of the registry, in the ANSI code page, for the report.

std::string copiesKey() { return kInstalledCopiesKeyText; }

// The problem and the fix are sentences: they begin with a capital.
std::string sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = (char)(text[0] - 'a' + 'A');
  return text;
}

void addFinding(std::vector<Finding> *pFindings, const char *code, Severity severity,
                const std::string &problem, const std::string &subject, const std::string &fix) {
  pFindings->push_back({code, severity, sentence(problem), subject, sentence(fix)});
}

void checkTextPrefix(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const EnvChange &path = facts.path;
  if (facts.root.empty() || !path.before.set || path.after.value != path.before.value) return;
  if (!beginsWithText(path.before.value, facts.root)) return;
  std::string first = firstEntry(path.before.value);
  std::string bin = facts.root + "\\BIN";
  if (sameText(first, bin)) return;
  addFinding(
      pFindings, "ROOT_PREFIX_AS_TEXT", SEVERITY_WARNING,
      "PATH begins with the install root only as text: its first entry is another "
      "folder, so the load added nothing and that folder's programs come first",
      "first entry of PATH: " + visibleText(first) + "; install root: " + visibleText(facts.root),
      "take " + visibleText(first) + " off the front of PATH, or put " + visibleText(bin) + ";" +
          visibleText(facts.root) + "\\FUNCTION; in front of it, before the program starts");
}

void checkOtherCopyFirst(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty()) return;
  std::string bin = facts.root + "\\BIN";
  for (const DllSearch &search : facts.searches) {
    if (search.found.empty() || sameFolder(directoryOf(search.found), bin)) continue;
    std::string other = directoryOf(search.found);
    std::string ours = bin + "\\" + search.name;
    addFinding(
        pFindings, "OTHER_COPY_FIRST", SEVERITY_WARNING,
        std::string("a search of PATH finds ") + search.name +
            " in another folder first, so this copy's programs load that one",
        "found first: " + visibleText(search.found) + "; this copy's BIN: " + visibleText(bin),
        isFile(ours)
            ? "take " + visibleText(other) + " off PATH, or put it after " + visibleText(bin)
            : "put this copy's own " + std::string(search.name) + " into " + visibleText(bin) +
                  ", or take " + visibleText(other) + " off PATH");
  }
}

void checkPathLimit(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const EnvChange &path = facts.path;
  if (!path.after.set) return;
  size_t after = wideLength(path.after);
  size_t rootLength = wideFromUtf8(facts.root).size();
  // <root>\BIN;<root>\FUNCTION; in front of the old value.
  size_t wouldBe = wideLength(path.before) + 2 * rootLength + 15;
  bool added = path.after.value != path.before.value;
  bool prefixed = beginsWithText(path.before.value, facts.root);
  std::string fix =
      "take entries that are no longer needed off PATH (in the system's environment "
      "settings), so that PATH stays well below " +
      withCommas(kVariableLimit) + " characters";
  if (!added && !prefixed && !facts.root.empty() && wouldBe > kVariableLimit) {
    addFinding(pFindings, "PATH_AT_LIMIT", SEVERITY_WARNING,
               "the load could not add this copy's folders to PATH: the new PATH would pass " +
                   withCommas(kVariableLimit) + " characters",
               "PATH: " + withCommas(wideLength(path.before)) +
                   " characters; with this copy's folders " + withCommas(wouldBe),
               fix);
  } else if (after + kPathRoomWanted > kVariableLimit) {
    size_t left = after < kVariableLimit ? kVariableLimit - after : 0;
    addFinding(pFindings, "PATH_AT_LIMIT", SEVERITY_WARNING,
               "fewer than " + std::to_string(kPathRoomWanted) +
                   " characters remain in PATH after the load: one more copy's folders would "
                   "not fit",
               "PATH: " + withCommas(after) + " characters after the load; " + withCommas(left) +
                   " remain of " + withCommas(kVariableLimit),
               fix);
  }
}

void checkClassPathList(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!facts.classPathListBuilt || facts.classPathList.empty()) return;
  if (facts.classPathList[0] != ';') return;
  std::string java = facts.root + "\\java";
  addFinding(pFindings, "CLASSPATH_EMPTY_FIRST", SEVERITY_NOTE,
             "there is no java folder, so the list that the load puts in front of CLASSPATH "
             "begins with \";\", and Java reads that empty entry as the current folder",
             "missing folder: " + visibleText(java),
             "create the folder " + visibleText(java) +
                 " (the product's Java archives belong there); an empty folder is enough");
}

void checkRootUnsafe(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty()) return;
  std::string fix =
      "install the copy into a folder whose path has no \";\" and only characters "
      "of the ANSI code page " +
      std::to_string(facts.ansiCodePage);
  if (facts.root.find(';') != std::string::npos) {
    addFinding(pFindings, "ROOT_UNSAFE_IN_LIST", SEVERITY_WARNING,
               "the install root holds \";\", which splits every PATH and CLASSPATH entry "
               "under it in two, so none of them names a folder of this copy",
               "install root: " + visibleText(facts.root), fix);
  }
  if (!facts.rootInAnsi) {
    addFinding(pFindings, "ROOT_UNSAFE_IN_LIST", SEVERITY_WARNING,
               "the install root holds characters that the ANSI code page " +
                   std::to_string(facts.ansiCodePage) +
                   " cannot show: the library reads its own path in that code page, so its "
                   "PATH and CLASSPATH entries cannot name this copy's folders",
               "install root: " + visibleText(facts.root), fix);
  }
}

void checkRegistration(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const CopiesReport &copies = facts.copies;
  // A root the library cannot read is named above; the lookup has nothing to look for.
  if (facts.root.empty() || !facts.rootInAnsi) return;
  std::string root = visibleText(facts.root);
  if (copies.holding.empty()) {
    std::string registered = copiesKey() + " cannot be read";
    if (copies.registry.state == COPIES_KEY_READ) {
      registered =
          std::to_string(copies.registry.copies.size()) + " copies registered under " + copiesKey();
    } else if (copies.registry.state == COPIES_KEY_MISSING) {
      registered = copiesKey() + " does not exist";
    }
    addFinding(pFindings, "ROOT_NOT_REGISTERED", SEVERITY_WARNING,
               "no registered copy holds the install root, so the library's lookup finds no "
               "copy for it (no copy name, no profile keys)",
               "install root: " + root + "; " + registered,
               "install the copy with its installer, which registers it; if it was installed "
               "so, repair it with the installer");
    return;
  }
  if (copies.holding.size() > 1) {
    std::string names = nameList(copies.holding);
    addFinding(pFindings, "ROOT_IN_SEVERAL_COPIES", SEVERITY_WARNING,
               "more than one registered copy holds the install root, and the library's lookup "
               "takes the first that the registry lists",
               "install root: " + root + "; held by " + names + "; the lookup takes " +
                   (copies.lookupResult == RC_OK ? shownAnsi(copies.lookupCopy) : "none"),
               "remove the registrations of the copies that are not installed in " + root +
                   ", or install copies in folders that do not lie within each other");
  }
  if (copies.lookupResult != RC_OK) {
    // The lookup reads the copies in order and stops at the first it cannot read.
    std::string blocker;
    for (const RegisteredCopy &copy : copies.registry.copies) {
      if (copy.name == copies.holding[0]) break;
      if (!copy.pathRead || copy.pathBytes > kLookupPathBytes) {
        blocker = copy.name;
        break;
      }
    }
    addFinding(
        pFindings, "LOOKUP_STOPS_EARLY", SEVERITY_WARNING,
        "a copy holds the install root, but the library's lookup stops before it and "
        "finds no copy",
        blocker.empty()
            ? "install root: " + root + "; lookup result " + lookupResultText(copies.lookupResult)
            : "unreadable registration: " + copiesKey() + "\\" + shownAnsi(blocker),
        blocker.empty() ? "repair the copy with its installer"
                        : "repair or remove the registration of " + shownAnsi(blocker));
  }
}

void checkRegisteredPaths(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const CopiesReport &copies = facts.copies;
  for (size_t i = 0; i < copies.registry.copies.size(); ++i) {
    const RegisteredCopy &copy = copies.registry.copies[i];
    if (!copy.pathRead || copies.facts[i].pathExists) continue;
    std::string name = shownAnsi(copy.name);
    addFinding(pFindings, "REGISTERED_PATH_MISSING", SEVERITY_NOTE,
               "a registered copy's \"QRN Path Name\" names a folder that does not exist",
               "copy " + name + ": " + visibleText(copy.pathText),
               "uninstall " + name +
                   " with its installer; if its folder was deleted by hand, "
                   "remove the key " +
                   copiesKey() + "\\" + name);
  }
}

void checkFunctionFolder(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty() || facts.functionIsFolder) return;
  std::string function = facts.root + "\\FUNCTION";
  bool onPath = false;
  for (const std::string &entry : entriesMarked(facts.path, ENTRY_ADDED)) {
    onPath = onPath || sameText(entry, function);
  }
  if (!onPath) return;
  addFinding(pFindings, "FUNCTION_MISSING", SEVERITY_NOTE,
             "the load put the copy's FUNCTION folder on PATH, but there is no such folder",
             "missing folder: " + visibleText(function),
             "create the folder " + visibleText(function));
}

void checkRepeats(const EnvChange &change, const char *reader, std::vector<Finding> *pFindings) {
  std::vector<std::string> entries = splitEntries(change.after.value);
  std::vector<std::wstring> wide;
  for (const std::string &entry : entries) wide.push_back(wideFromUtf8(entry));
  auto same = [&](size_t a, size_t b) {
    return CompareStringOrdinal(wide[a].data(), (int)wide[a].size(), wide[b].data(),
                                (int)wide[b].size(), TRUE) == CSTR_EQUAL;
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].empty()) continue;
    // One finding per entry, at its second place.
    size_t places = 0;
    size_t first = i;
    for (size_t j = 0; j < i && places < 2; ++j) {
      if (!same(j, i)) continue;
      if (places == 0) first = j;
      ++places;
    }
    if (places != 1) continue;
    addFinding(pFindings, "REPEATED_ENTRY", SEVERITY_NOTE,
               "an entry stands more than once in " + change.name + " after the load",
               change.name + " entries " + std::to_string(first + 1) + " and " +
                   std::to_string(i + 1) + ": " + visibleText(entries[i]),
               "take the later " + visibleText(entries[i]) + " off " + change.name + "; " + reader +
                   " reads the first already");
  }
}

}  // namespace

CheckFacts gatherCheckFacts(HMODULE library, const EnvChange &path, const EnvChange &classPath) {
  CheckFacts facts;
  facts.path = path;
  facts.classPath = classPath;
  facts.ansiCodePage = GetACP();

  // The root as the library cuts it from its path, by the backslashes alone.
  facts.root = installRootOfModule(modulePathOf(library));
  facts.rootInAnsi = exactAnsiOf(facts.root, &facts.ansiRoot);

  for (const char *name : kSearchedDlls) {
    facts.searches.push_back({name, path.after.set ? searchPath(path.after.value, name) : ""});
  }
  if (facts.rootInAnsi) {
    char list[CLASS_PATH_ENTRIES_SIZE] = {0};
    facts.classPathListBuilt =
        sqloGetClassPathEntries(list, facts.ansiRoot.c_str(), sizeof list) == 0;
    facts.classPathList = list;
  }
  facts.functionIsFolder = isFolder(facts.root + "\\FUNCTION");
  facts.copies = describeCopies(library);
  return facts;
}

std::vector<Finding> decideFindings(const CheckFacts &facts) {
  std::vector<Finding> findings;
  checkRootUnsafe(facts, &findings);
  checkTextPrefix(facts, &findings);
  checkOtherCopyFirst(facts, &findings);
  checkPathLimit(facts, &findings);
  checkRegistration(facts, &findings);
  checkRegisteredPaths(facts, &findings);
  checkClassPathList(facts, &findings);
  checkFunctionFolder(facts, &findings);
  checkRepeats(facts.path, "Windows", &findings);
  checkRepeats(facts.classPath, "Java", &findings);
  return findings;
}

size_t warningCount(const std::vector<Finding> &findings) {
  size_t n = 0;
  for (const Finding &finding : findings) n += finding.severity == SEVERITY_WARNING ? 1 : 0;
  return n;
}
