// Findings on PATH: what the loader's search meets for a program outside this copy's BIN
// (PATH as it stood before the load), who may write in the folders it searches, and the
// room left in PATH.
#include <algorithm>

#include "doctor/code_table.h"
#include "doctor/findings_checks.h"
#include "doctor/search_path_writable.h"
#include "report/library.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

// Both DLL names are search keys for facts.outsideSearch and are also printed in titles and fixes.
// The long texts in kSearchPathCodes spell the same names out again, so a changed name has to be
// changed there too.
const wchar_t kLibraryDll[] = L"QRNINSTALL_ZUDUVED364.dll";
// The library's import. The loader looks for it along the whole search, not beside the library,
// which is why checkMixedCopies follows it separately.
const wchar_t kServiceDll[] = L"QRNOSSE_ZUDUVED364.dll";

// Takes the first match in list order, so it relies on outsideSearch being kept in the order of
// the search. It counts hits in system folders, which firstOnPath passes over; comparing the two
// results tells whether a system folder's DLL hides the one on PATH. The pointer leads into facts
// and is null where the name was not met.
const DllHit *firstHit(const CheckFacts &facts, const wchar_t *name) {
  for (const DllHit &hit : facts.outsideSearch) {
    if (sameText(hit.name, name)) return &hit;
  }
  return nullptr;
}

// The systemFolder test comes first because a hit in a system folder has no place on PATH to
// describe; hit.entry is read only for the others.
std::wstring hitPlace(const CheckFacts &facts, const DllHit &hit) {
  return hit.systemFolder ? L"a system folder" : pathPlace(facts, hit.entry);
}

// Kept unexpanded, as a person would type it into a stored Path. The same text goes into the fix
// and into the effect recorded for the gate, so the two agree.
const wchar_t kSystemFirst[] = L"%SystemRoot%\\system32";

// Whatever is neither the machine's nor the user's, STORE_NONE included, counts as the PATH of
// this process: such an entry is in no stored value, and only what started the program can change
// it.
FixPathStore fixStore(EntryStore store) {
  return store == STORE_MACHINE ? FIX_PATH_MACHINE
         : store == STORE_USER  ? FIX_PATH_USER
                                : FIX_PATH_PROCESS;
}

// Whether an entry put in front of the entry at `behind` (0-based, PATH before the load) would
// be the first of the PATH that programs get: a copy's BIN there makes PATH begin with its root,
// and that copy's load adds nothing.
bool becomesFirst(const CheckFacts &facts, size_t behind) {
  // Gives the stored value that holds the entry and the index within that value. This index
  // differs from `behind`, which counts over the whole PATH.
  EntryOrigin target = originAt(facts.pathOrigins, behind);
  // With no stored value behind it, the position in PATH itself is all there is to go by, so only
  // entry 0 qualifies.
  if (target.store == STORE_NONE) return behind == 0;
  // An entry further on in its own stored value has another in front of it, and something put just
  // before it cannot come first.
  if (target.index != 0) return false;
  // Index 0 of the machine's Path leads PATH. Index 0 of the user's does so only where the
  // machine's holds no entries: with four machine entries, the user's first one is the fifth of
  // PATH, and the answer is false.
  return target.store == STORE_MACHINE || facts.storedPath.machine.entries.empty();
}

// Where a stored value is edited: among the details (the fix says which value), or, where no
// details are kept, after the fix.
std::wstring editedIn(const wchar_t *variable, EntryStore store,
                      std::vector<std::wstring> *pDetails) {
  // Without a details list the instruction is returned as a clause to append to the fix, with its
  // own leading comma.
  if (pDetails == nullptr) return L", " + howToEdit(variable, store);
  // With a details list the instruction goes there and the empty string comes back, so callers can
  // append the result either way. The list must therefore be copied into the finding only after
  // the fix has been built.
  pDetails->push_back(L"edit " + storeName(variable, store) + L" " + howToEdit(variable, store));
  return std::wstring();
}

// What works where the machine's Path may not take `ahead`.
std::wstring otherWays(const std::wstring &ahead) {
  // The command line sets system32 in front of `ahead` for the reason that becomesFirst guards
  // against: a PATH beginning with a copy's root would get nothing from that copy's load. The
  // quotes enclose the whole assignment so that cmd does not act on characters such as & in a
  // folder's name.
  return L"what works instead: start the programs from a launcher that sets PATH for its "
         L"program (set \"PATH=%SystemRoot%\\system32;" +
         visibleText(ahead) +
         L";%PATH%\" before it starts it), or run them from the copy's BIN; for every account's "
         L"programs, a copy installed under Program Files, whose BIN the machine's Path may hold";
}

// How to put `ahead` in front of the entry at `behind` (0-based, PATH before the load), in
// the words of whoever holds `behind`; `aheadAt` is where `ahead` stands now, or npos. What
// the fix puts on PATH goes to *pEffects, for the gate; *pAdvice gets what to say where the
// gate refuses it. Where `ahead` would come first, %SystemRoot%\system32 goes in front of it.
std::wstring putInFront(const CheckFacts &facts, const std::wstring &ahead, size_t aheadAt,
                        size_t behind, std::vector<FixEffect> *pEffects, std::wstring *pAdvice,
                        std::vector<std::wstring> *pDetails = nullptr) {
  // Whoever holds `behind` decides everything below: the wording, the store of the effects,
  // whether `ahead` counts as moved or added, and whether there is advice.
  EntryOrigin target = originAt(facts.pathOrigins, behind);
  std::wstring behindText = shownEntry(facts, false, behind);
  // "X (entry 4)", or "%QRN_OLD%\BIN (C:\old\BIN, entry 4)" where the editor shows a variable.
  std::wstring behindPlace =
      storedForm(facts, false, behind).empty()
          ? behindText + L" (entry " + std::to_wstring(target.index + 1) + L")"
          : behindText.substr(0, behindText.size() - 1) + L", entry " +
                std::to_wstring(target.index + 1) + L")";
  bool first = becomesFirst(facts, behind);
  std::wstring before =
      first ? std::wstring(L", with ") + kSystemFirst +
                  L" in front of it (a PATH that begins with a copy's root gets nothing from "
                  L"that copy's load)"
            : std::wstring();
  // Recorded before the effect for `ahead`, so that back() below still means `ahead`. The same
  // store is named for both, since both would be put into the value that holds `behind`.
  if (first) pEffects->push_back(pathAddOf(kSystemFirst, fixStore(target.store), true));
  EntryOrigin now = originAt(facts.pathOrigins, aheadAt);
  // A move is possible only within one stored value. If `ahead` is in the user's Path and `behind`
  // in the machine's, it would be a new entry of the machine's Path, so this is false and the fix
  // says "add". The npos test covers an `ahead` that is not on PATH at all.
  bool moved = aheadAt != std::wstring::npos && now.store == target.store;
  pEffects->push_back(pathAddOf(ahead, fixStore(target.store), false));
  // Moved within the Path that holds it already, it adds nothing new there.
  pEffects->back().moved = moved && target.store != STORE_NONE;
  // Two entries that are both in neither stored Path have equal stores, so `moved` can be true
  // here; the effect above leaves that case out. Returning now also skips editedIn, as there is no
  // stored value to edit, and leaves *pAdvice as it was.
  if (target.store == STORE_NONE) {
    return L"PATH is set so for this program by whatever started it (" + behindText +
           L" is in neither stored Path): let that put " + visibleText(ahead) + L" in front of " +
           behindText + before;
  }
  // Filled only for a move: otherwise aheadAt may be npos or belong to another stored value, and
  // the text is not used.
  std::wstring shownAhead = moved ? shownEntry(facts, false, aheadAt) : std::wstring();
  // Indexes count from 0 and are shown from 1, so index 5 reads "its entry 6". In the last form
  // substr drops the closing bracket of the shown entry so that the position can go inside it;
  // this relies on shownEntry ending in a bracket whenever storedForm is not empty.
  std::wstring verb =
      !moved ? L"add " + visibleText(ahead)
      // "X (its entry 6)", or "%QRN_NEW%\BIN (C:\new\BIN, its entry 6)".
      : storedForm(facts, false, aheadAt).empty()
          ? L"move " + shownAhead + L" (its entry " + std::to_wstring(now.index + 1) + L")"
          : L"move " + shownAhead.substr(0, shownAhead.size() - 1) + L", its entry " +
                std::to_wstring(now.index + 1) + L")";
  if (target.store == STORE_MACHINE) {
    // The user's Path comes after the machine's for every program: an entry there cannot go
    // ahead of one of the machine's. A folder moved forward there is refused as one added.
    *pAdvice = (aheadAt != std::wstring::npos && now.store == STORE_USER
                    ? L"the machine's Path comes before the user's in every program's PATH, so no "
                      L"entry of the user's Path can go ahead of one of the machine's; "
                    : L"") +
               otherWays(ahead);
  }
  // editedIn comes last because its clause, when there is one, follows everything else. When
  // pDetails is given the sentence ends with the remark on system32, or with the store's name.
  return verb + L" in front of " + behindPlace + L" in " + storeName(L"PATH", target.store) +
         before + editedIn(L"PATH", target.store, pDetails);
}

// Finds the case where the load was misled by a plain text comparison. PATH must be unchanged by
// the load and begin with the root's text, while its first entry is neither this copy's BIN nor
// its FUNCTION. With the root C:\r and the first entry C:\r2\BIN, the text matches but the folder
// is another, so a finding is given; with C:\r\BIN first, checkLoadAddedNothing takes over.
void checkTextPrefix(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const EnvChange &path = facts.path;
  // An unchanged value is the sign that the load added nothing. It means that only if the load
  // ran, the root is known and PATH was set beforehand, so those are tested first.
  if (!loadRan(facts) || facts.root.empty() || !path.before.set ||
      path.after.value != path.before.value) {
    return;
  }
  // At a drive root every PATH on the drive begins with the root (COPY_AT_DRIVE_ROOT says so).
  if (isDriveRoot(facts.root)) return;
  if (!beginsWithText(path.before.value, facts.root)) return;
  std::wstring first = firstEntry(path.before.value);
  // This copy's own folder first is named by LOAD_ADDED_NOTHING (C:\r\BIN\ is C:\r\BIN).
  if (sameFolder(facts, first, thisBin(facts)) || sameEntry(first, facts.root + L"\\FUNCTION")) {
    return;
  }
  // Entry 0 is the one to be moved back, so its origin decides whether the fix speaks of a stored
  // Path or of whatever started the program.
  EntryOrigin origin = originAt(facts.pathOrigins, 0);
  // Declared before the fix because editedIn adds to it while the fix is put together. The reader
  // thus gets the reason first, then where to edit, then what stays on PATH.
  std::vector<std::wstring> details = {
      L"its first entry is another folder, whose programs come first: the load compares text, "
      L"not folders"};
  std::wstring fix =
      origin.store == STORE_NONE
          ? L"PATH is set so for this program by whatever started it (the entry is in neither "
            L"stored Path): let that put another folder in front of " +
                visibleText(first)
          : L"put another folder in front of " + visibleText(first) + L" in " +
                storeName(L"PATH", origin.store) + L" (%SystemRoot%\\system32 will do)" +
                editedIn(L"PATH", origin.store, &details);
  // Left out where no stored Path holds the entry: the remark supports an edit of a stored value,
  // and there is none to make.
  if (origin.store != STORE_NONE) {
    details.push_back(L"Windows as installed lists %SystemRoot%\\system32 first");
  }
  details.push_back(visibleText(first) +
                    L" stays on PATH for the programs that use it, and the load puts this "
                    L"copy's folders in front");
  // States for the gate the same change that the fix puts into words: system32 in front, in the
  // store that holds the first entry. Change the two together.
  std::vector<FixEffect> effects = {pathAddOf(kSystemFirst, fixStore(origin.store), true)};
  Finding &finding =
      addFinding(pFindings, "ROOT_PREFIX_AS_TEXT", SEVERITY_WARNING,
                 L"PATH begins with the install root only as text, so the load added nothing",
                 L"first entry of PATH: " + visibleText(first) + L" (" + pathPlace(facts, 0) +
                     L"); install root: " + visibleText(facts.root),
                 fix);
  finding.details = details;
  finding.path = first;
  finding.effects = effects;
  setEntryFields(&finding, L"PATH", 0, origin);
}

// PATH begins with this copy's BIN (an installer that put it first in the machine's Path, a
// launcher's set PATH=<root>\BIN;%PATH%): PATH "begins with the root", so the load adds
// nothing, and FUNCTION and the archives reach this copy's programs only where PATH and
// CLASSPATH name them already.
// The load added nothing because PATH begins with the root's text (ROOT_PREFIX_AS_TEXT,
// LOAD_ADDED_NOTHING): once their fix is followed, it puts this copy's folders on PATH.
bool beginsWithRootText(const CheckFacts &facts) {
  // The same conditions as in checkTextPrefix, without its test of the first entry. Keep them in
  // step: beginsWithOwnFolder and checkFunctionFolder rely on this to tell when the findings on an
  // idle load apply.
  const EnvChange &path = facts.path;
  if (!loadRan(facts) || facts.root.empty() || !path.before.set ||
      path.after.value != path.before.value) {
    return false;
  }
  if (isDriveRoot(facts.root)) return false;
  return beginsWithText(path.before.value, facts.root);
}

// Separates the two findings on a load that added nothing. checkTextPrefix returns when this same
// folder test holds and checkLoadAddedNothing goes on only when it holds, so a single run cannot
// give both.
bool beginsWithOwnFolder(const CheckFacts &facts) {
  if (!beginsWithRootText(facts)) return false;
  std::wstring first = firstEntry(facts.path.before.value);
  return sameFolder(facts, first, thisBin(facts)) || sameEntry(first, facts.root + L"\\FUNCTION");
}

// An idle load matters only if it left something out. This collects what the load would have
// supplied, FUNCTION on PATH and archives on CLASSPATH, strikes out what is there already, and
// gives no finding when nothing remains.
void checkLoadAddedNothing(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!beginsWithOwnFolder(facts)) return;
  const EnvChange &path = facts.path;
  std::wstring first = firstEntry(path.before.value);
  std::wstring function = facts.root + L"\\FUNCTION";
  std::vector<std::wstring> missing;
  bool functionOnPath = false;
  // The entries from before the load will do, because beginsWithOwnFolder has established that the
  // load left PATH unchanged.
  for (const std::wstring &entry : path.beforeEntries) {
    functionOnPath = functionOnPath || sameEntry(entry, function);
  }
  if (!functionOnPath) missing.push_back(visibleText(function) + L" from PATH");
  std::wstring archives;
  // Where the list of archives could not be built there is nothing to compare; `archives` stays
  // empty and the finding speaks of FUNCTION alone.
  if (facts.classPathListBuilt) {
    // The list is held in the ANSI code page, so it is widened before it is split and compared
    // with the entries of CLASSPATH.
    for (const std::wstring &entry : splitEntries(wideFromAnsi(facts.classPathList))) {
      // An empty entry and "." are not archives of the product, so their absence is not reported.
      if (entry.empty() || entry == L".") continue;
      bool named = false;
      // Each archive is checked against every entry, and one that gives it is enough. The test is
      // classPathEntryGives, not equality of text.
      for (const std::wstring &have : facts.classPath.beforeEntries) {
        named = named || classPathEntryGives(have, entry);
      }
      // Missing archives are joined with semicolons, as they would stand in CLASSPATH: two of them
      // read "a.jar;b.jar", and " from CLASSPATH" follows once at the end.
      if (!named) archives += (archives.empty() ? L"" : L";") + visibleText(entry);
    }
  }
  if (!archives.empty()) missing.push_back(archives + L" from CLASSPATH");
  // From here on FUNCTION is missing, or an archive is, or both. The title below relies on this:
  // at least one of its two optional parts is present, so the sentence does not break off after
  // "get".
  if (missing.empty()) return;
  EntryOrigin origin = originAt(facts.pathOrigins, 0);
  std::wstring shown = shownEntry(facts, false, 0);
  std::wstring keep = L"; " + visibleText(first) +
                      L" stays where it is, and the load then puts this copy's folders in front";
  // No details are kept for this finding, so howToEdit is written into the fix itself instead of
  // going through editedIn.
  std::wstring fix =
      origin.store == STORE_NONE
          ? L"PATH is set so for this program by whatever started it (the entry is in neither "
            L"stored Path): let that put " +
                std::wstring(kSystemFirst) + L" in front of " + shown + keep
          : L"put " + std::wstring(kSystemFirst) + L" in front of " + shown + L" in " +
                storeName(L"PATH", origin.store) + L", " + howToEdit(L"PATH", origin.store) + keep;
  std::wstring what;
  for (const std::wstring &one : missing) what += (what.empty() ? L"" : L"; ") + one;
  // The word "and" is added only when both FUNCTION and archives are missing. With FUNCTION alone
  // missing, the title ends at "no FUNCTION folder on PATH".
  Finding &finding =
      addFinding(pFindings, "LOAD_ADDED_NOTHING", SEVERITY_WARNING,
                 L"PATH begins with this copy's own folder, so it already \"begins with the "
                 L"root\" and the load added nothing: this copy's programs get " +
                     std::wstring(functionOnPath ? L"" : L"no FUNCTION folder on PATH") +
                     (!functionOnPath && !archives.empty() ? L" and " : L"") +
                     (archives.empty() ? L"" : L"none of the product's archives on CLASSPATH"),
                 L"first entry of PATH: " + visibleText(first) + L" (" + pathPlace(facts, 0) +
                     L"); missing: " + what,
                 fix);
  finding.path = first;
  // The entry itself is not moved, so the only effect is system32 going in front of it.
  finding.effects = {pathAddOf(kSystemFirst, fixStore(origin.store), true)};
  setEntryFields(&finding, L"PATH", 0, origin);
}

// Gives one finding for each hit in a system folder, since each file has to be moved out on its
// own. It neither needs a known root nor records effects, because the fix moves a file and leaves
// PATH alone.
void checkSystemFolderCopy(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  for (const DllHit &hit : facts.outsideSearch) {
    if (!hit.systemFolder) continue;
    // Not qrninfo --dll: a library without its trace library beside it does not load.
    std::wstring version = L"its Properties, Details, show its version";
    // A fresh reference is taken on each turn and filled at once. One kept from an earlier turn
    // could be left dangling when the vector grows.
    Finding &finding =
        addFinding(pFindings, "SYSTEM_FOLDER_COPY", SEVERITY_WARNING,
                   hit.name + L" stands in the system folder " + visibleText(hit.folder) +
                       L", which the loader searches before PATH",
                   L"in a system folder: " + visibleText(hit.path) + L"; this copy's: " +
                       visibleText(thisBin(facts)) + L"\\" + hit.name,
                   L"once nothing needs it, move it out of " + visibleText(hit.folder) +
                       L"; programs in a copy's own BIN load that copy's DLL and are not affected");
    finding.details.push_back(
        L"every program outside a copy's BIN loads this one, whichever copy it is meant for");
    finding.details.push_back(
        L"it is no part of Windows, and what put it there or still uses it is not known here (" +
        version + L")");
    finding.path = hit.path;
  }
}

// The first DLL of that name on PATH, past any in a system folder: SYSTEM_FOLDER_COPY names
// those, and once one is moved out the search meets this one, which is judged now so that
// following that fix brings no finding that was not there.
std::wstring behindSystemFolder(const DllHit *first) {
  // Reads `first` without a null test, so callers must pass a hit, and the sentence is true only
  // of one in a system folder.
  return L"until the one in " + visibleText(first->folder) +
         L" is moved out (SYSTEM_FOLDER_COPY), programs load that one; then they meet this one";
}

// Judges the library as found on PATH, leaving system folders aside, and stops when it comes from
// this copy's BIN. The fix is built from the inside out: first the change to PATH, then the choice
// between two registered copies around it, then the repair of a BIN without its library in front.
void checkOtherCopyFirst(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty()) return;
  const DllHit *first = firstHit(facts, kLibraryDll);
  const DllHit *library = firstOnPath(facts, kLibraryDll);
  if (library == nullptr) return;
  // This copy's library already comes first on PATH, so there is nothing to change. The folders
  // are compared through sameFolder because one folder can be written in more than one way.
  if (sameFolder(facts, library->folder, thisBin(facts))) return;
  // This is npos when BIN is not on PATH. The value steers putInFront between "add" and "move" and
  // chooses the wording of the title and the evidence.
  size_t binAt = thisBinEntry(facts);
  std::wstring bin = visibleText(thisBin(facts));
  std::vector<FixEffect> effects;
  std::wstring advice;
  std::vector<std::wstring> details = {L"a search as the loader makes it meets that one first"};
  // The library on PATH differs from the first hit only when a system folder's DLL comes before
  // it, so `first` fits what behindSystemFolder needs.
  if (first != library) details.push_back(behindSystemFolder(first));
  // For example, with the other copy's BIN as entry 4 and this one as entry 7 of the machine's
  // Path, the text says to move this BIN, "its entry 7", in front of the other, "entry 4". Index 3
  // is not the first place, so system32 is not mentioned. Effects, advice and the place to edit
  // come back through the pointers.
  std::wstring fix =
      putInFront(facts, thisBin(facts), binAt, library->entry, &effects, &advice, &details);
  details.push_back(L"programs in " + visibleText(library->folder) +
                    L" still load their own library, from their own folder");
  // A registered copy is one in use: which of the two programs outside a BIN are to load is
  // the person's choice, and the move would only turn the finding round for the other.
  const RegisteredCopy *other = registeredCopyAt(facts, directoryOf(library->folder));
  // The move is kept as the second choice and not dropped, so the effects already gathered still
  // describe something the fix offers.
  if (other != nullptr) {
    fix =
        L"only one copy's library can come first for programs outside a copy's BIN: if they "
        L"are to use " +
        visibleText(other->name) + L", leave PATH as it is; if they are to use this copy, " + fix;
  }
  // Moving a BIN that lacks the library would change nothing: the search would pass over it and
  // still meet the other copy's DLL. The repair therefore has to come before the move.
  if (!facts.binHoldsLibrary) {
    fix = std::wstring(L"put this copy's own ") + kLibraryDll + L" into " + bin +
          L" (repair the copy with its installer); then " + fix;
  }
  Finding &finding = addFinding(
      pFindings, "OTHER_COPY_FIRST", SEVERITY_WARNING,
      std::wstring(L"a program outside this copy's BIN loads another copy's ") + kLibraryDll +
          (binAt == std::wstring::npos ? L", and this copy's BIN is not on PATH"
                                       : L", found ahead of this copy's BIN"),
      L"found first: " + visibleText(library->path) + L" (" + hitPlace(facts, *library) + L"), " +
          copyOfFolder(facts, library->folder) + L"; this copy's BIN: " + bin + L" (" +
          (binAt == std::wstring::npos ? std::wstring(L"not on PATH") : pathPlace(facts, binAt)) +
          L")",
      fix);
  finding.details = details;
  finding.effects = effects;
  finding.advice = advice;
  // The entry to move behind this copy's BIN: the other copy's, where the loader meets it.
  finding.path = library->path;
  // The fields describe the other copy's entry, in line with finding.path, and not this copy's
  // BIN, which may not be on PATH at all.
  setEntryFields(&finding, L"PATH", library->entry, originAt(facts.pathOrigins, library->entry));
  // Only a registered copy has a name to give; for others the field stays as it was.
  if (other != nullptr) finding.copy = other->name;
}

// Looks up both DLLs separately along PATH and compares the folders they come from. The remedy
// depends on the library's folder: it holds both DLLs and can go in front, it is a BIN lacking the
// other DLL and needs a repair, or it is no copy's BIN and this copy's BIN goes in front of it.
void checkMixedCopies(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  // A system folder's DLL is named on its own (SYSTEM_FOLDER_COPY); the two on PATH behind
  // it are what the search meets once it is moved out.
  const DllHit *firstLibrary = firstHit(facts, kLibraryDll);
  const DllHit *firstService = firstHit(facts, kServiceDll);
  const DllHit *library = firstOnPath(facts, kLibraryDll);
  const DllHit *service = firstOnPath(facts, kServiceDll);
  // Without both DLLs on PATH there is no pair to judge, and the same folder for both is the
  // wanted state.
  if (library == nullptr || service == nullptr ||
      sameFolder(facts, library->folder, service->folder)) {
    return;
  }
  bool libraryFolderHoldsService = library->besideService;
  std::vector<FixEffect> effects;
  std::wstring advice;
  std::vector<std::wstring> details = {
      L"the two DLLs of different copies are not made to work together, and the loader looks "
      L"for the library's import along the same search, not beside the library"};
  // Adds the remark only for a DLL that has a system folder's version in front. The pointers are
  // tested for null because behindSystemFolder does not do so.
  for (const DllHit *first : {firstLibrary, firstService}) {
    if (first != nullptr && first->systemFolder) details.push_back(behindSystemFolder(first));
  }
  std::wstring fix;
  // The library's folder would serve both DLLs, but the other folder stands earlier. If entry 1
  // holds only the trace library and entry 2 holds both, the search takes the library from 2 and
  // the trace library from 1; with entry 2 in front, both come from one folder.
  if (libraryFolderHoldsService) {
    fix = putInFront(facts, library->folder, library->entry, service->entry, &effects, &advice,
                     &details);
    details.push_back(visibleText(service->folder) + L" stays on PATH for whatever uses it");
  } else if (sameText(folderName(library->folder), L"BIN")) {
    // No reordering would complete this folder, so the fix is a repair. `effects` and `advice`
    // stay empty, as PATH is not to be changed.
    fix = visibleText(library->folder) + L" holds no " + kServiceDll + L": repair " +
          copyOfFolder(facts, library->folder) + L" with its installer";
  } else {
    // A folder that is no copy's BIN has no installer: this copy's BIN goes in front.
    fix = putInFront(facts, thisBin(facts), thisBinEntry(facts), library->entry, &effects, &advice,
                     &details) +
          L"; " + visibleText(library->folder) + L" is no copy's BIN";
    details.push_back(std::wstring(L"what put ") + kLibraryDll + L" into " +
                      visibleText(library->folder) + L" is not known here");
  }
  Finding &finding =
      addFinding(pFindings, "MIXED_COPIES", SEVERITY_WARNING,
                 std::wstring(L"a program outside this copy's BIN would load ") + kLibraryDll +
                     L" and " + kServiceDll + L" from different folders",
                 std::wstring(kLibraryDll) + L": " + visibleText(library->path) + L" (" +
                     hitPlace(facts, *library) + L"); " + kServiceDll + L": " +
                     visibleText(service->path) + L" (" + hitPlace(facts, *service) + L")",
                 fix);
  finding.details = details;
  // The path and the entry fields both name the trace library's place; anyone who changes one
  // should change the other.
  finding.path = service->path;
  finding.effects = effects;
  finding.advice = advice;
  setEntryFields(&finding, L"PATH", service->entry, originAt(facts.pathOrigins, service->entry));
}

// Tells three cases apart: the load was refused for lack of room, it succeeded but one more copy
// would not fit, or one more fits although little is left. The first two are warnings, the last a
// note.
void checkPathLimit(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const EnvChange &path = facts.path;
  if (!loadRan(facts) || !path.after.set) return;
  size_t before = path.before.value.size();
  size_t after = path.after.value.size();
  // What the load puts in front: <root>\BIN;<root>\FUNCTION;
  size_t needed = 2 * facts.root.size() + 15;
  bool added = path.after.value != path.before.value;
  // A PATH that begins with the root also stays unchanged, but for another reason than its length,
  // so this case must not be taken for a refusal.
  bool prefixed = beginsWithText(path.before.value, facts.root);
  // The refusal is inferred: nothing was added, no other reason for that applies, and the sum
  // passes the limit. With a limit of 32,766, a PATH of 32,740 characters and 37 needed, the sum
  // is 32,777, so it is refused with 26 left. A sum equal to the limit still fits.
  bool refused = !added && !prefixed && !facts.root.empty() && before + needed > kVariableLimit;
  // Both values are unsigned, so a PATH already longer than the limit would make the difference
  // wrap round to a huge number. std::min holds the result at 0.
  size_t left = refused ? kVariableLimit - std::min(before, kVariableLimit)
                        : kVariableLimit - std::min(after, kVariableLimit);
  // A refusal is reported however much room is left, since a long root can need more than what
  // remains.
  if (!refused && left >= kPathRoomWanted) return;
  std::wstring fix = trimFix(facts, false);
  // The same number serves two statements: after a refusal it is what this copy needs, otherwise
  // an estimate for another copy, true for a root of equal length. The text says which.
  std::wstring room = charactersRemain(left) + L" of " + withCommas(kVariableLimit) +
                      (refused ? L"; this copy's two entries need " + withCommas(needed)
                               : L"; one more copy's two entries need " + withCommas(needed) +
                                     L" for a root as long as this one");
  // The index that the next finding will have. Exactly one of the three branches adds one, and the
  // variable is then set in one place without keeping a reference from each branch.
  size_t at = pFindings->size();
  if (refused) {
    addFinding(pFindings, "PATH_AT_LIMIT", SEVERITY_WARNING,
               L"the load could not add this copy's folders to PATH: the new PATH would pass " +
                   withCommas(kVariableLimit) + L" characters",
               L"PATH: " + withCommas(before) + L" characters before the load; " + room, fix);
  } else if (left < needed) {
    addFinding(pFindings, "PATH_AT_LIMIT", SEVERITY_WARNING,
               L"PATH has no room left for one more copy: a program that loads another copy's "
               L"library after this one gets no folders of that copy on PATH",
               L"PATH: " + withCommas(after) + L" characters after the load; " + room, fix);
  } else {
    addFinding(pFindings, "PATH_AT_LIMIT", SEVERITY_NOTE,
               L"PATH is near its limit: fewer than " + withCommas(kPathRoomWanted) +
                   L" characters remain after the load, though one more copy's folders still fit",
               L"PATH: " + withCommas(after) + L" characters after the load; " + room, fix);
  }
  (*pFindings)[at].variable = L"PATH";
}

// Reports a missing FUNCTION only where it matters: the load put it on PATH, would do so for
// another copy, or will do so once the fix for an idle load is followed. Whether others may create
// the folder then decides between a warning and a note.
void checkFunctionFolder(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  // Only a real folder ends the check here. A file named FUNCTION goes on, and is told apart below
  // by functionAside.
  if (facts.root.empty() || facts.functionIsFolder) return;
  std::wstring function = facts.root + L"\\FUNCTION";
  // Another copy's library (--all) is not loaded here: its load would put the folder there.
  bool otherCopy = !facts.copyName.empty();
  // For another copy the answer is assumed, as there are no entries added by a load to look
  // through. For this copy it must be found among the entries that the load added.
  bool onPath = otherCopy;
  for (const std::wstring &entry : entriesMarked(facts.path, ENTRY_ADDED)) {
    onPath = onPath || sameText(entry, function);
  }
  // Where PATH begins with the root's text the load added nothing, and puts FUNCTION there
  // once the fix of ROOT_PREFIX_AS_TEXT or LOAD_ADDED_NOTHING is followed: it is named now.
  bool addedNothing = beginsWithRootText(facts);
  // When the folder is neither on PATH nor about to be put there, no search meets the gap and it
  // is left unreported.
  if (!onPath && !addedNothing) return;
  // Where others may create it, it is a place to put a DLL in for this copy's programs:
  // SEARCH_PATH_WRITABLE says who.
  const SearchFolder *open = othersMayCreate(facts, function);
  // Stands in for othersMayCreate when FUNCTION was not examined. An existing root with any grant
  // to others is enough, as they could create the folder in it; an answer already found is kept.
  for (const SearchFolder &folder : facts.searchFolders) {
    // Not on PATH, FUNCTION was not examined: whoever may write in the root may create it.
    if (open == nullptr && addedNothing && folder.kind == SEARCH_ROOT && !folder.missing &&
        !folder.grants.empty()) {
      open = &folder;
    }
  }
  std::wstring problem =
      !facts.functionAside.empty()
          ? L"the load puts the copy's FUNCTION on PATH, but FUNCTION is a file, not a folder"
      : otherCopy ? L"the copy's FUNCTION folder, which the load of its library puts on PATH for "
                    L"the copy's programs, does not exist"
                  : L"the copy's FUNCTION folder, which the load puts on PATH, does not exist";
  if (open != nullptr) problem += L", and others may create it";
  std::vector<std::wstring> details;
  // createFolderFix may add to `details`, so the list is handed to the finding only afterwards.
  std::wstring fix = createFolderFix(facts, function, &details);
  Finding &finding = addFinding(
      pFindings, "FUNCTION_MISSING", open != nullptr ? SEVERITY_WARNING : SEVERITY_NOTE, problem,
      (facts.functionAside.empty() ? L"missing folder: " : L"a file, not a folder: ") +
          visibleText(function),
      fix);
  finding.details = details;
  if (!facts.functionAside.empty()) {
    // Put at the front so that the reason comes before the steps that createFolderFix may have
    // added.
    finding.details.insert(finding.details.begin(), L"no program finds anything in a file there");
  }
  finding.path = function;
  finding.variable = L"PATH";
  // The entry comes from the load and not from a stored Path, so the finding points to the load
  // and nobody is sent to look for it in a stored value.
  finding.store = FINDING_STORE_LOAD;
  finding.command = createFolderCommand(facts, function);
}

// Fits checkRepeats to the signature that the check table needs. The false selects PATH, as in the
// calls of shownEntry and trimFix above.
void checkPathRepeats(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  checkRepeats(facts, false, pFindings);
}

// checkSearchFolders (search_folders.cpp): who may write in the folders searched.
const Check kSearchPathChecks[] = {
    checkTextPrefix,     checkLoadAddedNothing, checkSystemFolderCopy,
    checkOtherCopyFirst, checkMixedCopies,      checkPathLimit,
    checkSearchFolders,  checkFunctionFolder,   checkPathRepeats};

// Each row holds the code, the short line with its severity letter (w for a warning, n for a note)
// and the long explanation. The codes must match the strings given to addFinding. The limits are
// written here as plain figures, while checkPathLimit prints them from kVariableLimit and
// kPathRoomWanted, so a change to those constants has to be repeated in these texts.
const FindingCode kSearchPathCodes[] = {
    {"ROOT_PREFIX_AS_TEXT", "w  PATH begins with the root as text: nothing added",
     "PATH begins with the install root's text, but its first entry is another folder: "
     "C:\\QRN\\COPY1\\BIN begins with the text of the root C:\\QRN\\COPY.\n\n"
     "The load adds the copy's BIN and FUNCTION in front of PATH only when PATH does not "
     "begin with the install root already, and it compares text, not folders. So it adds "
     "nothing, and the copy's programs meet the other folder's programs and DLLs first.\n\n"
     "Put another folder in front of that first entry in the Path that holds it "
     "(%SystemRoot%\\system32, which Windows as installed lists first, will do). The entry "
     "stays on PATH for whatever uses it. Edit a stored Path in System Properties "
     "(sysdm.cpl), Advanced, Environment Variables, not with setx, which cuts Path at 1,024 "
     "characters; where the entry is in neither stored Path, whatever started the program "
     "set it, and that is where to change it.",
     false},
    {"LOAD_ADDED_NOTHING", "w  PATH begins with this copy's BIN: no FUNCTION, no archives",
     "PATH begins with this copy's own BIN (or FUNCTION): an installer that put it first in "
     "the machine's Path, or a launcher's set PATH=<root>\\BIN;%PATH%. C:\\QRN\\COPY\\BIN\\ "
     "and C:\\QRN\\COPY\\BIN are one folder here.\n\n"
     "PATH then begins with the install root, so the load adds nothing: FUNCTION is not put on "
     "PATH and the product's archives are not put on CLASSPATH. The finding names what is "
     "missing from what the copy's programs get; where PATH and CLASSPATH name it all "
     "already, it is not given.\n\n"
     "Put %SystemRoot%\\system32 in front of that first entry in the Path that holds it "
     "(System Properties, Environment Variables; not with setx), or let whatever started the "
     "program put it there. The entry stays where it is, and the load then puts the copy's "
     "folders in front.",
     false},
    {"SYSTEM_FOLDER_COPY", "w  a product DLL in a system folder, ahead of every copy",
     "QRNINSTALL_ZUDUVED364.dll or QRNOSSE_ZUDUVED364.dll lies in a system folder "
     "(system32, the Windows folder), where the loader looks before PATH.\n\n"
     "Every program outside a copy's BIN loads that file, whichever copy it is meant for, "
     "and whatever the copy's BIN on PATH says. Programs in a copy's own BIN still load "
     "their own copy's DLL and are not affected.\n\n"
     "The file is no part of Windows. What put it there or still uses it is not known to "
     "qrninfo: look at the file's version (its Properties, Details) and, once nothing needs "
     "it, move it out of the system folder. Do not delete it before you know what uses it.",
     false},
    {"OTHER_COPY_FIRST", "w  outside BIN, another copy's library is found first",
     "A program outside this copy's BIN that loads the library by name meets another copy's "
     "QRNINSTALL_ZUDUVED364.dll first: the loader searches PATH in order, and an entry of "
     "the other copy stands ahead of this copy's BIN, or this copy's BIN is not on PATH at "
     "all. The other copy is named where it is registered.\n\n"
     "Such a program runs with the other copy's library, its install root, registration and "
     "profiles.\n\n"
     "Only one copy's library can come first for programs outside a copy's BIN. Where the "
     "other copy is a registered one in use, which of the two is to come first is the site's "
     "choice, and moving this copy in front only turns the finding round for the other. To "
     "have this copy's come first, move its BIN in front of the other entry in the Path that "
     "holds it (System Properties, Environment Variables; not with setx). Programs in the "
     "other copy's BIN still load their own library. Where this copy's BIN would then be the "
     "first entry, %SystemRoot%\\system32 goes in front of it: a PATH that begins with a "
     "copy's root gets nothing from that copy's load (LOAD_ADDED_NOTHING). No folder of a "
     "profile, and none that others may write, goes on the machine's Path, which every account "
     "and service searches, or forward there where it stands already, which has every account "
     "search it earlier (a folder of a profile never; this copy's own BIN, where others may "
     "write, does move, and SEARCH_PATH_WRITABLE gives its protection); the machine's Path "
     "comes before the user's, so an entry of the "
     "user's never goes ahead of one of the machine's. What works then is said instead: a "
     "launcher that sets PATH for its program, or a copy under Program Files.",
     false},
    {"MIXED_COPIES", "w  outside BIN, the two DLLs come from two copies",
     "A program outside this copy's BIN would load QRNINSTALL_ZUDUVED364.dll from one folder "
     "and QRNOSSE_ZUDUVED364.dll from another: the search of PATH meets them in different "
     "copies' folders. The loader looks for the library's import along the same search, not "
     "beside the library.\n\n"
     "The two DLLs of a copy are made to work together; those of different copies are "
     "not.\n\n"
     "Where the library's folder also holds the trace library, put that folder in front of "
     "the other in the Path that holds it. Where a copy's BIN lacks its trace library, repair "
     "that copy with its installer. A folder that is no copy's BIN has no installer: put this "
     "copy's BIN in front of it.",
     false},
    {"PATH_AT_LIMIT",
     "w  no room in PATH for this copy or one more copy\n"
     "n  (under 600 characters left, but one more fits)",
     "A variable holds at most 32,766 characters. The load puts two entries in front of PATH "
     "(the copy's BIN and FUNCTION), and refuses to where PATH would pass the limit. The "
     "finding says how many characters remain and how many the entries need (one more copy's "
     "for a root as long as this one).\n\n"
     "A warning: the load could not add this copy's folders, or there is no room left for "
     "one more copy's, so a program that loads a second copy's library finds none of that "
     "copy's folders on PATH. A note: fewer than 600 characters remain, though one more "
     "copy's folders still fit.\n\n"
     "Take entries that are no longer needed off PATH, first those that name folders that do "
     "not exist (the finding lists them). Entries with a %VARIABLE% or on a network share "
     "that do not resolve here are not among them: other accounts, services or logons may "
     "use them. Edit a stored Path in System Properties, Environment Variables, not with "
     "setx, which cuts it at 1,024 characters.",
     false},
    {"SEARCH_PATH_WRITABLE",
     "w  others may write in a folder the load puts on PATH or\n"
     "   CLASSPATH (or create it, where it is missing)",
     "Someone other than SYSTEM, Administrators, TrustedInstaller and CREATOR OWNER "
     "(Everyone, Authenticated Users, Users, INTERACTIVE, a plain user) may put a file into "
     "the install root, a folder that the load puts on PATH, a folder entry it puts on "
     "CLASSPATH, or the folder of an archive it puts there (java, tools): a grant in the "
     "folder's permissions lets them add files or folders, delete, change the permissions, "
     "take ownership or delete files in it (generic write and all included), or they own the "
     "folder, and an owner "
     "may change its permissions whatever they say (entries for OWNER RIGHTS take the place "
     "of the owner's implied rights, and count as grants). For a folder that does not exist, "
     "it is who may create it in its nearest existing parent.\n\n"
     "The copy's programs load DLLs from BIN and FUNCTION, and Java loads classes from the "
     "archives' folders, before any other: whoever may write there may run code in every "
     "program of the copy, with that program's rights. A user who may write in the root may "
     "create java\\qrnjcc.jar or tools\\qrnXTrigger.jar, or put other folders in place of "
     "the root's. One finding covers every folder that one fix cures: the install root with "
     "every folder below it that the root's protection cures (those that inherit from it, the "
     "principals' own entries there, and ownership), naming all its principals; then each "
     "principal with the folders outside that cure where it may write. The details and the "
     "JSON name each folder and principal with its rights. A missing FUNCTION is left to "
     "FUNCTION_MISSING.\n\n"
     "The fix is icacls, typed in a command prompt (cmd.exe) run as administrator; not in "
     "PowerShell, where && and (OI)(CI) do not work as typed. For the root it sets the ACL "
     "that the package sets: Administrators own everything below, SYSTEM and Administrators "
     "have full control, Users read and execute, nothing is inherited from above, and the "
     "others' own entries go from the root and every folder below it. For a folder alone it "
     "takes the grant away and leaves every other entry as it is (the principal keeps read "
     "and execute where it could read), and makes Administrators the owner. Run qrninfo "
     "--check again afterwards: an entry inherited from elsewhere (marked (I) by icacls) can "
     "still let the principal write. A copy installed into a folder under Program Files, "
     "whose permissions let only administrators change it, does not meet this finding.\n\n"
     "Under Wine every folder is reported as owned by the Wine user, and Wine's icacls "
     "changes nothing: the finding stays there whatever is done.",
     false},
    {"FUNCTION_MISSING",
     "n  the FUNCTION folder is on PATH but missing\n"
     "w  (where others may create it)",
     "The load puts the copy's FUNCTION folder on PATH, but the folder does not exist, or "
     "FUNCTION is a file. The package creates it; a copy laid out by hand, or from the "
     "distributable, may have none.\n\n"
     "A missing entry of PATH costs the loader a look at each search. Where others may write "
     "in the install root, it is a warning: they may create the folder, and it is theirs, "
     "with DLLs that every program of the copy loads first.\n\n"
     "Create the folder in a command prompt (cmd.exe) run as administrator, a file of its "
     "name moved aside first (kept as FUNCTION.old, which mkdir would fail on): a folder made by "
     "a user without administrator rights is that user's, who may let anyone write in it. "
     "Where others may write in the root, protect the root first (SEARCH_PATH_WRITABLE gives "
     "the command): a folder created below it takes its permissions. For a copy installed "
     "with its package, a repair of the package creates the folder under the package's "
     "protected permissions.",
     false},
    {"REPEATED_ENTRY", "n  PATH or CLASSPATH holds an entry twice",
     "An entry stands more than once in PATH or CLASSPATH before the load (letter case and "
     "one ending backslash aside).\n\n"
     "Windows and Java read the first place only: the later one does no harm but makes the "
     "value longer, and a long PATH leaves less room for the copies' own entries "
     "(PATH_AT_LIMIT).\n\n"
     "Take the later place off the stored value that holds it (every later place in that value "
     "at once), where the earlier place "
     "serves every program the later one does. The machine's Path comes before the user's "
     "in every user's PATH, so a user's entry may go where the machine's Path holds it, "
     "never the other way. A repeat of a system folder is best left: a slip in editing could "
     "take the wrong one. Where the earlier place is set for this program only, by whatever "
     "started it, the later one stays.",
     false},
};

}  // namespace

// Hands out the explanations under the family's names. A check added to kSearchPathChecks needs a
// row in kSearchPathCodes for each new code it gives.
FindingCodeTable searchPathCodes() {
  return codeTable(FAMILY_SEARCH_PATH, "Search path", "the search path (PATH)", kSearchPathCodes);
}

// Runs the whole table on one set of facts. The checks share no other state: each reads the facts
// and adds to the list.
void searchPathFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  runChecks(kSearchPathChecks, facts, pFindings);
}

// Runs the FUNCTION check alone. That check does not depend on a load having run, because for a
// copy with a name it takes FUNCTION as being on PATH.
void functionFolderFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  checkFunctionFolder(facts, pFindings);
}
