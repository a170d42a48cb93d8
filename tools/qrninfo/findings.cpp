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

const wchar_t *const kSearchedDlls[] = {L"QRNINSTALL_ZUDUVED364.dll", L"QRNOSSE_ZUDUVED364.dll"};

// Windows compares file names without regard to letter case, in all scripts.
bool sameText(const std::wstring &a, const std::wstring &b) {
  return CompareStringOrdinal(a.data(), (int)a.size(), b.data(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// The library's own prefix test: ASCII letters in either case, over the root's length.
bool beginsWithText(const std::wstring &text, const std::wstring &prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    wchar_t a = text[i];
    wchar_t b = prefix[i];
    if (a >= L'A' && a <= L'Z') a = (wchar_t)(a - L'A' + L'a');
    if (b >= L'A' && b <= L'Z') b = (wchar_t)(b - L'A' + L'a');
    if (a != b) return false;
  }
  return true;
}

// Two folders are one when each holds the other by the library's containment test (short
// forms included); folders the ANSI code page cannot name are compared as text.
bool sameFolder(const std::wstring &a, const std::wstring &b) {
  std::string ansiA;
  std::string ansiB;
  if (exactAnsiOf(a, &ansiA) && exactAnsiOf(b, &ansiB)) {
    return sqloPathIsWithin(ansiA.c_str(), ansiB.c_str()) == 1 &&
           sqloPathIsWithin(ansiB.c_str(), ansiA.c_str()) == 1;
  }
  return sameText(a, b);
}

std::wstring searchPath(const std::wstring &pathValue, const wchar_t *name) {
  std::vector<wchar_t> found(MAX_PATH + 1);
  for (;;) {
    DWORD n =
        SearchPathW(pathValue.c_str(), name, nullptr, (DWORD)found.size(), found.data(), nullptr);
    if (n == 0) return std::wstring();
    if (n < found.size()) return std::wstring(found.data(), n);
    found.resize((size_t)n + 1);
  }
}

std::wstring withCommas(size_t n) {
  std::wstring digits = std::to_wstring(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, L",");
  return digits;
}

std::wstring firstEntry(const std::wstring &value) { return value.substr(0, value.find(L';')); }

// A text of the library, in the ANSI code page, as a finding shows it.
std::wstring visibleAnsi(const std::string &ansiText) {
  return visibleText(wideFromAnsi(ansiText));
}

std::wstring copiesKey() { return kInstalledCopiesKeyWide; }

// The problem and the fix are sentences: they begin with a capital.
std::wstring sentence(std::wstring text) {
  if (!text.empty() && text[0] >= L'a' && text[0] <= L'z') {
    text[0] = (wchar_t)(text[0] - L'a' + L'A');
  }
  return text;
}

void addFinding(std::vector<Finding> *pFindings, const char *code, Severity severity,
                const std::wstring &problem, const std::wstring &subject, const std::wstring &fix) {
  pFindings->push_back({code, severity, sentence(problem), subject, sentence(fix)});
}

void checkTextPrefix(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const EnvChange &path = facts.path;
  if (facts.root.empty() || !path.before.set || path.after.value != path.before.value) return;
  if (!beginsWithText(path.before.value, facts.root)) return;
  std::wstring first = firstEntry(path.before.value);
  std::wstring bin = facts.root + L"\\BIN";
  if (sameText(first, bin)) return;
  addFinding(
      pFindings, "ROOT_PREFIX_AS_TEXT", SEVERITY_WARNING,
      L"PATH begins with the install root only as text: its first entry is another "
      L"folder, so the load added nothing and that folder's programs come first",
      L"first entry of PATH: " + visibleText(first) + L"; install root: " + visibleText(facts.root),
      L"take " + visibleText(first) + L" off the front of PATH, or put " + visibleText(bin) + L";" +
          visibleText(facts.root) + L"\\FUNCTION; in front of it, before the program starts");
}

void checkOtherCopyFirst(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty()) return;
  std::wstring bin = facts.root + L"\\BIN";
  for (const DllSearch &search : facts.searches) {
    if (search.found.empty() || sameFolder(directoryOf(search.found), bin)) continue;
    std::wstring other = directoryOf(search.found);
    std::wstring ours = bin + L"\\" + search.name;
    addFinding(
        pFindings, "OTHER_COPY_FIRST", SEVERITY_WARNING,
        std::wstring(L"a search of PATH finds ") + search.name +
            L" in another folder first, so this copy's programs load that one",
        L"found first: " + visibleText(search.found) + L"; this copy's BIN: " + visibleText(bin),
        isFile(ours)
            ? L"take " + visibleText(other) + L" off PATH, or put it after " + visibleText(bin)
            : L"put this copy's own " + std::wstring(search.name) + L" into " + visibleText(bin) +
                  L", or take " + visibleText(other) + L" off PATH");
  }
}

void checkPathLimit(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const EnvChange &path = facts.path;
  if (!path.after.set) return;
  size_t after = path.after.value.size();
  size_t rootLength = facts.root.size();
  // <root>\BIN;<root>\FUNCTION; in front of the old value.
  size_t wouldBe = path.before.value.size() + 2 * rootLength + 15;
  bool added = path.after.value != path.before.value;
  bool prefixed = beginsWithText(path.before.value, facts.root);
  std::wstring fix =
      L"take entries that are no longer needed off PATH (in the system's environment "
      L"settings), so that PATH stays well below " +
      withCommas(kVariableLimit) + L" characters";
  if (!added && !prefixed && !facts.root.empty() && wouldBe > kVariableLimit) {
    addFinding(pFindings, "PATH_AT_LIMIT", SEVERITY_WARNING,
               L"the load could not add this copy's folders to PATH: the new PATH would pass " +
                   withCommas(kVariableLimit) + L" characters",
               L"PATH: " + withCommas(path.before.value.size()) +
                   L" characters; with this copy's folders " + withCommas(wouldBe),
               fix);
  } else if (after + kPathRoomWanted > kVariableLimit) {
    size_t left = after < kVariableLimit ? kVariableLimit - after : 0;
    addFinding(pFindings, "PATH_AT_LIMIT", SEVERITY_WARNING,
               L"fewer than " + std::to_wstring(kPathRoomWanted) +
                   L" characters remain in PATH after the load: one more copy's folders would "
                   L"not fit",
               L"PATH: " + withCommas(after) + L" characters after the load; " + withCommas(left) +
                   L" remain of " + withCommas(kVariableLimit),
               fix);
  }
}

void checkClassPathList(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!facts.classPathListBuilt || facts.classPathList.empty()) return;
  if (facts.classPathList[0] != ';') return;
  std::wstring java = facts.root + L"\\java";
  addFinding(pFindings, "CLASSPATH_EMPTY_FIRST", SEVERITY_NOTE,
             L"there is no java folder, so the list that the load puts in front of CLASSPATH "
             L"begins with \";\", and Java reads that empty entry as the current folder",
             L"missing folder: " + visibleText(java),
             L"create the folder " + visibleText(java) +
                 L" (the product's Java archives belong there); an empty folder is enough");
}

void checkRootUnsafe(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty()) return;
  std::wstring fix =
      L"install the copy into a folder whose path has no \";\" and only characters "
      L"of the ANSI code page " +
      std::to_wstring(facts.ansiCodePage);
  if (facts.root.find(L';') != std::wstring::npos) {
    addFinding(pFindings, "ROOT_UNSAFE_IN_LIST", SEVERITY_WARNING,
               L"the install root holds \";\", which splits every PATH and CLASSPATH entry "
               L"under it in two, so none of them names a folder of this copy",
               L"install root: " + visibleText(facts.root), fix);
  }
  if (!facts.rootInAnsi) {
    addFinding(pFindings, "ROOT_UNSAFE_IN_LIST", SEVERITY_WARNING,
               L"the install root holds characters that the ANSI code page " +
                   std::to_wstring(facts.ansiCodePage) +
                   L" cannot show: the library reads its own path in that code page, so its "
                   L"PATH and CLASSPATH entries cannot name this copy's folders",
               L"install root: " + visibleText(facts.root), fix);
  }
}

void checkRegistration(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const CopiesReport &copies = facts.copies;
  // A root the library cannot read is named above; the lookup has nothing to look for.
  if (facts.root.empty() || !facts.rootInAnsi) return;
  std::wstring root = visibleText(facts.root);
  if (copies.holding.empty()) {
    std::wstring registered = copiesKey() + L" cannot be read";
    if (copies.registry.state == COPIES_KEY_READ) {
      registered = std::to_wstring(copies.registry.copies.size()) + L" copies registered under " +
                   copiesKey();
    } else if (copies.registry.state == COPIES_KEY_MISSING) {
      registered = copiesKey() + L" does not exist";
    }
    addFinding(pFindings, "ROOT_NOT_REGISTERED", SEVERITY_WARNING,
               L"no registered copy holds the install root, so the library's lookup finds no "
               L"copy for it (no copy name, no profile keys)",
               L"install root: " + root + L"; " + registered,
               L"install the copy with its installer, which registers it; if it was installed "
               L"so, repair it with the installer");
    return;
  }
  if (copies.holding.size() > 1) {
    std::wstring names;
    for (size_t index : copies.holding) {
      names += (names.empty() ? L"" : L", ") + visibleText(copies.registry.copies[index].name);
    }
    addFinding(pFindings, "ROOT_IN_SEVERAL_COPIES", SEVERITY_WARNING,
               L"more than one registered copy holds the install root, and the library's lookup "
               L"takes the first that the registry lists",
               L"install root: " + root + L"; held by " + names + L"; the lookup takes " +
                   (copies.lookupResult == RC_OK ? visibleAnsi(copies.lookupCopy) : L"none"),
               L"remove the registrations of the copies that are not installed in " + root +
                   L", or install copies in folders that do not lie within each other");
  }
  if (copies.lookupResult != RC_OK) {
    // The lookup reads the copies in order and stops at the first it cannot read.
    std::wstring blocker;
    for (size_t index = 0; index < copies.holding[0]; ++index) {
      const RegisteredCopy &copy = copies.registry.copies[index];
      if (!copy.pathRead || copy.pathBytes > kLookupPathBytes) {
        blocker = visibleText(copy.name);
        break;
      }
    }
    addFinding(pFindings, "LOOKUP_STOPS_EARLY", SEVERITY_WARNING,
               L"a copy holds the install root, but the library's lookup stops before it and "
               L"finds no copy",
               blocker.empty() ? L"install root: " + root + L"; lookup result " +
                                     wideFromUtf8(lookupResultText(copies.lookupResult))
                               : L"unreadable registration: " + copiesKey() + L"\\" + blocker,
               blocker.empty() ? L"repair the copy with its installer"
                               : L"repair or remove the registration of " + blocker);
  }
}

void checkRegisteredPaths(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const CopiesReport &copies = facts.copies;
  for (size_t i = 0; i < copies.registry.copies.size(); ++i) {
    const RegisteredCopy &copy = copies.registry.copies[i];
    if (!copy.pathRead || copies.facts[i].pathExists) continue;
    std::wstring name = visibleText(copy.name);
    addFinding(pFindings, "REGISTERED_PATH_MISSING", SEVERITY_NOTE,
               L"a registered copy's \"QRN Path Name\" names a folder that does not exist",
               L"copy " + name + L": " + visibleText(copy.pathText),
               L"uninstall " + name +
                   L" with its installer; if its folder was deleted by hand, "
                   L"remove the key " +
                   copiesKey() + L"\\" + name);
  }
}

void checkFunctionFolder(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty() || facts.functionIsFolder) return;
  std::wstring function = facts.root + L"\\FUNCTION";
  bool onPath = false;
  for (const std::wstring &entry : entriesMarked(facts.path, ENTRY_ADDED)) {
    onPath = onPath || sameText(entry, function);
  }
  if (!onPath) return;
  addFinding(pFindings, "FUNCTION_MISSING", SEVERITY_NOTE,
             L"the load put the copy's FUNCTION folder on PATH, but there is no such folder",
             L"missing folder: " + visibleText(function),
             L"create the folder " + visibleText(function));
}

void checkRepeats(const EnvChange &change, const wchar_t *reader, std::vector<Finding> *pFindings) {
  std::vector<std::wstring> entries = splitEntries(change.after.value);
  std::wstring name = wideFromUtf8(change.name);
  auto same = [&](size_t a, size_t b) { return sameText(entries[a], entries[b]); };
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
               L"an entry stands more than once in " + name + L" after the load",
               name + L" entries " + std::to_wstring(first + 1) + L" and " +
                   std::to_wstring(i + 1) + L": " + visibleText(entries[i]),
               L"take the later " + visibleText(entries[i]) + L" off " + name + L"; " + reader +
                   L" reads the first already");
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

  for (const wchar_t *name : kSearchedDlls) {
    facts.searches.push_back(
        {name, path.after.set ? searchPath(path.after.value, name) : std::wstring()});
  }
  if (facts.rootInAnsi) {
    char list[CLASS_PATH_ENTRIES_SIZE] = {0};
    facts.classPathListBuilt =
        sqloGetClassPathEntries(list, facts.ansiRoot.c_str(), sizeof list) == 0;
    facts.classPathList = list;
  }
  facts.functionIsFolder = isFolder(facts.root + L"\\FUNCTION");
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
  checkRepeats(facts.path, L"Windows", &findings);
  checkRepeats(facts.classPath, L"Java", &findings);
  return findings;
}

size_t warningCount(const std::vector<Finding> &findings) {
  size_t n = 0;
  for (const Finding &finding : findings) n += finding.severity == SEVERITY_WARNING ? 1 : 0;
  return n;
}
