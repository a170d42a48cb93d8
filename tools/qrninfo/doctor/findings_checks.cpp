/*
 * Gives the checks their common ground: comparing folders and entries, saying where an entry
 * stands, naming copies and wording fixes, together with the check for repeated entries.
 * Everything is worked out from the gathered facts, which stay unchanged; results are texts,
 * indexes, pointers into those facts, or findings appended to the caller's vector. Folder
 * comparisons go through the gathered keys first and fall back to text. Place texts are built in
 * layers: an entry's origin gives the stored value and the index in it, the stored form is looked
 * up from that, and the wording joins the two. Indexes count from 0 in the code and from 1 where a
 * person reads them.
 */
#include "doctor/findings_checks.h"

#include "envpath/envpath.h"
#include "report/folder_keys.h"
#include "report/installed_copies.h"
#include "report/library.h"
#include "text/utf8.h"
#include "text/visible_text.h"

const CheckFacts &machineOf(const CheckFacts &facts) {
  return facts.machine != nullptr ? *facts.machine : facts;
}

const std::vector<RegisteredCopy> &registrations(const CheckFacts &facts) {
  return machineOf(facts).copies.registry.copies;
}

// The lookup is by the exact text of the folder, so a spelling that was not gathered finds nothing
// even if the folder is the same. Another copy's facts are searched before the machine's. The
// pointer leads into the map and lasts as long as those facts do.
const std::string *folderKeyIn(const CheckFacts &facts, const std::wstring &folder) {
  for (const CheckFacts *in : {&facts, facts.machine}) {
    if (in == nullptr) continue;
    auto found = in->folderKeys.find(folder);
    if (found != in->folderKeys.end()) return &found->second;
  }
  return nullptr;
}

namespace {

// Whether the library's containment test takes the directory of this key (the form it
// compares, folded) to hold the folder, as the gathered keys tell. A folder that the ANSI
// code page cannot name is held by none.
bool keyHolds(const CheckFacts &facts, const std::string &directoryKey,
              const std::wstring &folder) {
  const std::string *key = folderKeyIn(facts, folder);
  // A key that begins with a NUL marks a folder with no ANSI form, and it must not reach the
  // containment test. The test for empty comes first because reading character 0 of an empty
  // string also yields NUL, which would turn an empty key away as well.
  return key != nullptr && (key->empty() || (*key)[0] != '\0') && formHolds(directoryKey, *key);
}

}  // namespace

bool valueHolds(const CheckFacts &facts, const RegisteredCopy &holder, const std::wstring &folder) {
  // The form is used only once formKnown says there is one; a registration without it holds no
  // folder.
  return holder.formKnown && keyHolds(facts, folderKeyOf(holder.form), folder);
}

bool sameFolder(const CheckFacts &facts, const std::wstring &a, const std::wstring &b) {
  const std::string *keyA = folderKeyIn(facts, a);
  const std::string *keyB = folderKeyIn(facts, b);
  // Both keys are needed: a key on one side alone cannot be compared with a text, so the pair is
  // then judged by spelling.
  if (keyA != nullptr && keyB != nullptr) return *keyA == *keyB;
  return sameEntry(a, b);
}

namespace {

// An entry without the one backslash that may end it: C:\x\ and C:\x name one folder for
// Windows and Java alike. A drive's own C:\ keeps it, since C: is that drive's current folder.
std::wstring withoutEndingBackslash(const std::wstring &entry) {
  if (entry.size() < 2 || entry.back() != L'\\' || entry[entry.size() - 2] == L':') return entry;
  return entry.substr(0, entry.size() - 1);
}

}  // namespace

bool sameEntry(const std::wstring &a, const std::wstring &b) {
  return sameText(withoutEndingBackslash(a), withoutEndingBackslash(b));
}

bool isClassPathWildcard(const std::wstring &entry) {
  // Something must stand before the ending \*, so \* by itself is no wildcard.
  return entry == L"*" || (entry.size() > 2 && entry.compare(entry.size() - 2, 2, L"\\*") == 0);
}

bool classPathEntryGives(const std::wstring &entry, const std::wstring &archive) {
  if (sameEntry(entry, archive)) return true;
  // A lone * passes the wildcard test but names no folder to compare with the archive's, so it
  // gives nothing here.
  if (!isClassPathWildcard(entry) || entry.size() < 3) return false;
  size_t cut = archive.find_last_of(L'\\');
  bool jar = archive.size() > 4 && sameText(archive.substr(archive.size() - 4), L".jar");
  // With the entry C:\x\java\*, the archive C:\x\java\common.jar is given, since both cut down to
  // C:\x\java. C:\x\java\qrnjava.zip is not: a .zip has to be named by an entry of its own.
  return jar && cut != std::wstring::npos &&
         sameEntry(archive.substr(0, cut), entry.substr(0, entry.size() - 2));
}

std::wstring withCommas(size_t n) {
  std::wstring digits = std::to_wstring(n);
  // Works from the right, so that a comma put in does not shift the places still to come: 1234567
  // becomes 1234,567 and then 1,234,567. Three digits or fewer are left alone.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, L",");
  return digits;
}

std::wstring charactersRemain(size_t n) {
  return withCommas(n) + (n == 1 ? L" character remains" : L" characters remain");
}

// Without a semicolon find gives npos, and substr then returns the whole value.
std::wstring firstEntry(const std::wstring &value) { return value.substr(0, value.find(L';')); }

std::wstring visibleAnsi(const std::string &ansiText) {
  return visibleText(wideFromAnsi(ansiText));
}

std::wstring copiesKey() { return kInstalledCopiesKeyWide; }

namespace {

std::wstring sentence(std::wstring text) {
  // Only a to z are raised; a text that begins with anything else, or an empty one, is returned as
  // it came.
  if (!text.empty() && text[0] >= L'a' && text[0] <= L'z') {
    text[0] = (wchar_t)(text[0] - L'a' + L'A');
  }
  return text;
}

}  // namespace

Finding &addFinding(std::vector<Finding> *pFindings, const char *code, Severity severity,
                    const std::wstring &problem, const std::wstring &subject,
                    const std::wstring &fix) {
  pFindings->push_back({code, severity, sentence(problem), subject, sentence(fix)});
  // The reference points into the vector, so the caller must finish with it before the next
  // finding is added: growth may move the elements.
  return pFindings->back();
}

std::optional<size_t> positionBeforeLoad(const EnvChange &change, size_t afterIndex) {
  size_t before = 0;
  size_t after = 0;
  // Walks the merged list with one count for each side: removed entries count only before the
  // load, added ones only after it. For added, kept, removed, kept and afterIndex 2, the last
  // entry is reached with before at 3, so the answer is 3. An index past the end gives none.
  for (const EnvEntry &entry : change.entries) {
    if (entry.mark != ENTRY_ADDED) ++before;
    if (entry.mark == ENTRY_REMOVED) continue;
    if (after++ == afterIndex) {
      if (entry.mark == ENTRY_ADDED) return std::nullopt;
      return before;
    }
  }
  return std::nullopt;
}

void setEntryFields(Finding *pFinding, const wchar_t *variable, size_t processIndex,
                    const EntryOrigin &origin) {
  pFinding->variable = variable;
  // An origin's index counts within its own stored value, whereas processIndex counts over the
  // whole variable. Entry 6 of the process may thus be entry 2 of the user's Path, and 2 is what
  // the editor shows.
  pFinding->entry = (origin.store == STORE_NONE ? processIndex : origin.index) + 1;
  pFinding->store = origin.store == STORE_MACHINE ? FINDING_STORE_MACHINE
                    : origin.store == STORE_USER  ? FINDING_STORE_USER
                                                  : FINDING_STORE_PROCESS;
}

namespace {

// The later of two places can go without a program losing it: the earlier one stays for
// every program the later one serves. The machine's Path comes before the user's in every
// user's PATH, so a user's entry may go where the machine holds it; never the other way.
bool laterCanGo(const EntryOrigin &earlier, const EntryOrigin &later) {
  // An unstored place rules the advice out on either side: a later one cannot be edited, and an
  // earlier one is not there for programs started otherwise.
  if (later.store == STORE_NONE || earlier.store == STORE_NONE) return false;
  return earlier.store == later.store ||
         (earlier.store == STORE_MACHINE && later.store == STORE_USER);
}

}  // namespace

void checkRepeats(const CheckFacts &facts, bool classPath, std::vector<Finding> *pFindings) {
  const EnvChange &change = classPath ? facts.classPath : facts.path;
  const std::vector<EntryOrigin> &origins = classPath ? facts.classPathOrigins : facts.pathOrigins;
  const wchar_t *variable = classPath ? L"CLASSPATH" : L"PATH";
  const wchar_t *reader = classPath ? L"Java" : L"Windows";
  const std::vector<std::wstring> &entries = change.beforeEntries;
  auto place = [&](size_t i) { return entryPlace(variable, i, originAt(origins, i)); };
  for (size_t i = 0; i < entries.size(); ++i) {
    // Empty entries come from doubled or ending semicolons and name nothing, so they are not
    // repeats of each other.
    if (entries[i].empty()) continue;
    // One finding per entry, at its second place.
    size_t places = 0;
    size_t first = i;
    // Counts the equal entries before this one and stops at two, which is enough to tell a second
    // place from a later one. For A;B;A;A the third entry finds one match and makes the finding;
    // the fourth finds two and is passed over.
    for (size_t j = 0; j < i && places < 2; ++j) {
      if (!sameEntry(entries[j], entries[i])) continue;
      if (places == 0) first = j;
      ++places;
    }
    if (places != 1) continue;
    EntryOrigin earlier = originAt(origins, first);
    EntryOrigin later = originAt(origins, i);
    std::wstring entry = visibleText(entries[i]);
    std::wstring fix;
    std::vector<std::wstring> details = {reader + std::wstring(L" reads the first place; the later "
                                                               L"one only makes the value longer")};
    // Compared by folder key rather than by text alone, so that another spelling of a system
    // folder, such as its short form, is recognised too and left in place.
    bool systemFolder = false;
    for (const std::wstring &folder : facts.systemFolders) {
      systemFolder = systemFolder || sameFolder(facts, entries[i], folder);
    }
    if (systemFolder) {
      // A slip in editing could take the wrong one: a system folder's repeat stays.
      fix = L"leave it: a system folder is best not touched in PATH";
      details.push_back(
          L"the repeat does no harm, and a slip in editing could take the wrong "
          L"place");
    } else if (laterCanGo(earlier, later)) {
      // Every later place in the same stored value goes with it: taking the second alone
      // leaves the third a repeat.
      std::vector<size_t> at = {later.index + 1};
      for (size_t k = i + 1; k < entries.size(); ++k) {
        EntryOrigin again = originAt(origins, k);
        // Only places in the same stored value are listed, because the fix names one value to edit
        // and the numbers count within it.
        if (sameEntry(entries[k], entries[i]) && again.store == later.store) {
          at.push_back(again.index + 1);
        }
      }
      std::wstring numbers;
      for (size_t n = 0; n < at.size(); ++n) {
        // Joins the numbers as a sentence does: 3 alone, 3 and 5 for two, 3, 5 and 7 for three.
        numbers += (n == 0 ? L"" : n + 1 == at.size() ? L" and " : L", ") + std::to_wstring(at[n]);
      }
      fix = L"take " + shownEntry(facts, classPath, i) + L" off " +
            storeName(variable, later.store) +
            (at.size() == 1 ? L" at its entry " : L" at its entries ") + numbers;
      details.push_back(L"edit " + storeName(variable, later.store) + L" " +
                        howToEdit(variable, later.store));
      details.push_back(reader + std::wstring(L" reads it at ") + place(first) + L" already");
    } else if (later.store != STORE_NONE) {
      // The earlier place is this process's alone: programs started otherwise need the later.
      fix = L"leave " + place(i) + L" as it is";
      details.push_back(
          L"programs started in another way get the entry only there; the first place is given "
          L"to this program by whatever started it");
    } else {
      fix = L"nothing to change: whatever started this program adds " + entry + L" to " + variable +
            L" a second time";
      details.push_back(L"the repeat does no harm, and no stored value holds it to change");
    }
    Finding &finding = addFinding(
        pFindings, "REPEATED_ENTRY", SEVERITY_NOTE,
        std::wstring(L"an entry stands more than once in ") + variable + L" before the load",
        entry + L": " + twoPlaces(variable, first, earlier, i, later), fix);
    finding.details = details;
    finding.path = entries[i];
    setEntryFields(&finding, variable, i, later);
    // The earlier position is given only when both places are in the same value; otherwise the two
    // numbers would count in different lists and could not be compared. In one stored value,
    // indexes 1 and 4 give earlierEntry 2 and entry 5.
    if (earlier.store == later.store) {
      finding.earlierEntry = (earlier.store == STORE_NONE ? first : earlier.index) + 1;
    }
  }
}

bool loadRan(const CheckFacts &facts) {
  return !facts.own.gathered || facts.own.loaded || facts.loadForeseen;
}

EntryOrigin originAt(const std::vector<EntryOrigin> &origins, size_t index) {
  // An index beyond the origins gets a default origin instead of a read out of bounds, so callers
  // need not check that the two lists match in length.
  return index < origins.size() ? origins[index] : EntryOrigin();
}

std::wstring storedForm(const CheckFacts &facts, bool classPath, size_t index) {
  EntryOrigin origin = originAt(classPath ? facts.classPathOrigins : facts.pathOrigins, index);
  const StoredVariable &stored = classPath ? facts.storedClassPath : facts.storedPath;
  const StoredValue &value = origin.store == STORE_MACHINE ? stored.machine : stored.user;
  if (origin.store == STORE_NONE) return std::wstring();
  std::vector<std::wstring> raw = splitEntries(value.raw);
  // The raw and the expanded entries are paired by index, so the index must lie within both lists
  // before they are compared.
  if (origin.index >= raw.size() || origin.index >= value.entries.size()) return std::wstring();
  // An entry that expansion left unchanged returns "", which callers take to mean that there is no
  // second form to show.
  return raw[origin.index] == value.entries[origin.index] ? std::wstring() : raw[origin.index];
}

namespace {

// A stored entry with a %VARIABLE% is found in the editor by its stored form, not by the
// folder it names.
std::wstring placeWithForm(const CheckFacts &facts, bool classPath, size_t index,
                           std::wstring place) {
  std::wstring form = storedForm(facts, classPath, index);
  if (!form.empty()) place += L", which the editor shows as " + visibleText(form);
  return place;
}

}  // namespace

std::wstring pathPlace(const CheckFacts &facts, size_t index) {
  return placeWithForm(facts, false, index,
                       entryPlace(L"PATH", index, originAt(facts.pathOrigins, index)));
}

std::wstring classPathPlace(const CheckFacts &facts, size_t index) {
  return placeWithForm(facts, true, index,
                       entryPlace(L"CLASSPATH", index, originAt(facts.classPathOrigins, index)));
}

std::wstring shownEntry(const CheckFacts &facts, bool classPath, size_t index) {
  const std::vector<std::wstring> &entries =
      classPath ? facts.classPath.beforeEntries : facts.path.beforeEntries;
  std::wstring expanded = index < entries.size() ? visibleText(entries[index]) : std::wstring();
  std::wstring form = storedForm(facts, classPath, index);
  return form.empty() ? expanded : visibleText(form) + L" (" + expanded + L")";
}

std::wstring thisBin(const CheckFacts &facts) { return facts.root + L"\\BIN"; }

size_t pathEntryOf(const CheckFacts &facts, const std::wstring &folder) {
  const std::vector<std::wstring> &entries = facts.path.beforeEntries;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Empty entries are skipped, and the rest are compared as folders, so a short form or an
    // ending backslash still finds the entry.
    if (!entries[i].empty() && sameFolder(facts, entries[i], folder)) return i;
  }
  return std::wstring::npos;
}

size_t thisBinEntry(const CheckFacts &facts) { return pathEntryOf(facts, thisBin(facts)); }

const DllHit *firstOnPath(const CheckFacts &facts, const wchar_t *name) {
  // The hits are in the loader's order, so the first one outside the system folders is the one
  // that PATH gives. The pointer leads into the facts.
  for (const DllHit &hit : facts.outsideSearch) {
    if (!hit.systemFolder && sameText(hit.name, name)) return &hit;
  }
  return nullptr;
}

const RegisteredCopy *registeredCopyAt(const CheckFacts &facts, const std::wstring &root) {
  const CheckFacts &machine = machineOf(facts);
  const std::string *key = folderKeyIn(facts, root);
  // Once the root has a key and the map is filled, the map's answer is final: a key not in it
  // means no registered copy, and no comparison by text follows.
  if (key != nullptr && !machine.registrationAtKey.empty()) {
    auto found = machine.registrationAtKey.find(*key);
    // The map holds indexes into the machine's list of registrations, so both must come from the
    // same facts, which machineOf sees to.
    return found == machine.registrationAtKey.end() ? nullptr
                                                    : &registrations(facts)[found->second];
  }
  // Facts made by hand, as the parts' tests make them: compared as text.
  for (const RegisteredCopy &copy : registrations(facts)) {
    if (copy.pathRead && !copy.pathText.empty() && sameFolder(facts, copy.pathText, root)) {
      return &copy;
    }
  }
  return nullptr;
}

std::wstring folderName(const std::wstring &folder) {
  std::wstring text = folder;
  while (text.size() > 1 && text.back() == L'\\') text.pop_back();
  return fileNameOf(text);
}

std::wstring copyOfFolder(const CheckFacts &facts, const std::wstring &folder) {
  // C:\x\BIN\ is C:\x\BIN: the copy at C:\x.
  std::wstring text = folder;
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();
  // Only a folder named BIN is taken to belong to a copy, whose root is the folder above. Any
  // other is named as it is, in its original spelling.
  if (!sameText(fileNameOf(text), L"BIN")) return L"the folder " + visibleText(folder);
  return copyOfRoot(facts, directoryOf(text));
}

std::wstring copyOfRoot(const CheckFacts &facts, const std::wstring &root) {
  const RegisteredCopy *copy = registeredCopyAt(facts, root);
  if (copy != nullptr) return L"the copy " + visibleText(copy->name) + L" at " + visibleText(root);
  return L"an unregistered copy at " + visibleText(root);
}

namespace {

// An entry that holds a variable not set for this account, or names a network share, may
// name a folder for other accounts, services or logons of the machine: this account's view
// of it is no ground to advise taking it off a stored value that they share.
bool mayExistElsewhere(const std::wstring &entry) {
  // A % still in the entry is a variable that was not expanded, and two leading backslashes are a
  // network path such as \\server\share.
  return entry.find(L'%') != std::wstring::npos || entry.compare(0, 2, L"\\\\") == 0;
}

}  // namespace

std::wstring missingEntries(const CheckFacts &facts, bool classPath, size_t *pCharacters) {
  const std::vector<std::wstring> &entries =
      classPath ? facts.classPath.beforeEntries : facts.path.beforeEntries;
  const std::vector<bool> &exists =
      classPath ? facts.classPathEntryExists : facts.pathEntryIsFolder;
  const size_t kShown = 3;
  std::wstring text;
  size_t count = 0;
  *pCharacters = 0;
  // Stops at the shorter list: an entry whose existence was not gathered is not called missing.
  for (size_t i = 0; i < entries.size() && i < exists.size(); ++i) {
    if (entries[i].empty() || exists[i] || mayExistElsewhere(entries[i])) continue;
    *pCharacters += entries[i].size() + 1;
    // Counting goes on after the third entry shown, as does the sum of characters, where each
    // entry also counts its semicolon. With five missing entries, three are named, "and 2 more"
    // follows, and the sum covers all five.
    if (count++ < kShown) {
      text += (text.empty() ? L"" : L"; ") + visibleText(entries[i]) + L" (" +
              (classPath ? classPathPlace(facts, i) : pathPlace(facts, i)) + L")";
    }
  }
  if (count > kShown) text += L"; and " + std::to_wstring(count - kShown) + L" more";
  return text;
}

std::wstring trimFix(const CheckFacts &facts, bool classPath) {
  const wchar_t *variable = classPath ? L"CLASSPATH" : L"PATH";
  size_t freed = 0;
  // This call also fills freed, which the text below quotes as the room to be gained.
  std::wstring missing = missingEntries(facts, classPath, &freed);
  std::wstring fix = std::wstring(L"take entries that are no longer needed off ") + variable;
  if (!missing.empty()) {
    fix += std::wstring(L", first those that name ") +
           (classPath ? L"nothing that exists: " : L"folders that do not exist: ") + missing +
           L" (" + withCommas(freed) + L" characters in all)";
  }
  const std::vector<std::wstring> &all =
      classPath ? facts.classPath.beforeEntries : facts.path.beforeEntries;
  const std::vector<bool> &found = classPath ? facts.classPathEntryExists : facts.pathEntryIsFolder;
  for (size_t i = 0; i < all.size() && i < found.size(); ++i) {
    // The note is added once, at the first such entry, so that a reader who sees one in the
    // variable knows why the list leaves it out.
    if (!found[i] && mayExistElsewhere(all[i])) {
      fix +=
          L" (entries with a %VARIABLE% or on a network share that do not resolve here are not "
          L"among them: other accounts, services or logons may use them)";
      break;
    }
  }
  // Where the entries to take off are kept: the stored value of the first that is stored.
  const std::vector<std::wstring> &entries =
      classPath ? facts.classPath.beforeEntries : facts.path.beforeEntries;
  const std::vector<bool> &exists =
      classPath ? facts.classPathEntryExists : facts.pathEntryIsFolder;
  const std::vector<EntryOrigin> &origins = classPath ? facts.classPathOrigins : facts.pathOrigins;
  EntryStore store = STORE_NONE;
  bool unstored = false;
  for (size_t i = 0; i < entries.size() && i < exists.size(); ++i) {
    // When missing entries are named, the advice on where to edit is drawn from entries that were
    // not found. When none are, any entry may be the one to go, so all are looked at.
    if (!missing.empty() && (entries[i].empty() || exists[i])) continue;
    EntryStore at = originAt(origins, i).store;
    if (at == STORE_NONE) unstored = true;
    // The first stored value met is kept, so the fix explains how to edit one value even if the
    // entries are spread over both.
    if (at != STORE_NONE && store == STORE_NONE) store = at;
  }
  if (store != STORE_NONE) fix += L"; " + howToEdit(variable, store);
  // Editing a stored value does not reach these entries, so the fix says where they come from, in
  // addition to any advice on editing.
  if (unstored) {
    fix += std::wstring(
        L"; entries in neither stored value are set for this program by whatever "
        L"started it");
  }
  return fix;
}
