// Findings on PATH: what a search for the product's DLLs meets, who may write in the folders
// it searches, and the room left in it.
#include "findings_checks.h"
#include "library.h"
#include "visible_text.h"

namespace {

// Needs a PATH that the load left unchanged although it begins with the root's text. With the root
// C:\QRN, a first entry C:\QRN2\BIN fits: the characters match but the folder is another.
void checkTextPrefix(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const EnvChange &path = facts.path;
  if (facts.root.empty() || !path.before.set || path.after.value != path.before.value) return;
  if (!beginsWithText(path.before.value, facts.root)) return;
  std::wstring first = firstEntry(path.before.value);
  std::wstring bin = facts.root + L"\\BIN";
  // When the first entry is this copy's BIN, the unchanged PATH is in order and there is nothing
  // to report.
  if (sameText(first, bin)) return;
  Finding &finding = addFinding(
      pFindings, "ROOT_PREFIX_AS_TEXT", SEVERITY_WARNING,
      L"PATH begins with the install root only as text: its first entry is another "
      L"folder, so the load added nothing and that folder's programs come first",
      L"first entry of PATH: " + visibleText(first) + L"; install root: " + visibleText(facts.root),
      L"take " + visibleText(first) + L" off the front of PATH, or put " + visibleText(bin) + L";" +
          visibleText(facts.root) + L"\\FUNCTION; in front of it, before the program starts");
  finding.path = first;
  finding.variable = L"PATH";
  finding.entry = 1;
}

// Each DLL is judged by itself, so one foreign folder that holds two of them gives two findings. A
// DLL found nowhere on PATH is passed over.
void checkOtherCopyFirst(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty()) return;
  std::wstring bin = facts.root + L"\\BIN";
  for (const DllSearch &search : facts.searches) {
    if (search.found.empty() || sameFolder(directoryOf(search.found), bin)) continue;
    std::wstring other = directoryOf(search.found);
    std::wstring ours = bin + L"\\" + search.name;
    Finding &finding = addFinding(
        pFindings, "OTHER_COPY_FIRST", SEVERITY_WARNING,
        std::wstring(L"a search of PATH finds ") + search.name +
            L" in another folder first, so this copy's programs load that one",
        L"found first: " + visibleText(search.found) + L"; this copy's BIN: " + visibleText(bin),
        isFile(ours)
            ? L"take " + visibleText(other) + L" off PATH, or put it after " + visibleText(bin)
            : L"put this copy's own " + std::wstring(search.name) + L" into " + visibleText(bin) +
                  L", or take " + visibleText(other) + L" off PATH");
    finding.path = search.found;
    finding.variable = L"PATH";
    const std::vector<std::wstring> &before = facts.path.beforeEntries;
    // Takes the first entry before the load that names the folder, counted from 1. If none does,
    // entry stays unset. Empty entries are skipped because they name no folder to compare.
    for (size_t i = 0; i < before.size() && !finding.entry; ++i) {
      if (!before[i].empty() && sameFolder(before[i], other)) finding.entry = i + 1;
    }
  }
}

void checkPathLimit(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const EnvChange &path = facts.path;
  if (!path.after.set) return;
  size_t after = path.after.value.size();
  // The root goes in twice, and the 15 in the sum below is the 5 characters of "\BIN;" plus the 10
  // of "\FUNCTION;". A root of 20 characters therefore needs 55 more: a PATH of 32,720 would grow
  // to 32,775, past the limit.
  size_t rootLength = facts.root.size();
  // <root>\BIN;<root>\FUNCTION; in front of the old value.
  size_t wouldBe = path.before.value.size() + 2 * rootLength + 15;
  bool added = path.after.value != path.before.value;
  // Tells apart two reasons for an unchanged PATH: one that already begins with the root is no
  // sign of missing room.
  bool prefixed = beginsWithText(path.before.value, facts.root);
  std::wstring fix =
      L"take entries that are no longer needed off PATH (in the system's environment "
      L"settings), so that PATH stays well below " +
      withCommas(kVariableLimit) + L" characters";
  // At most one of the two findings is given. The first is for a load that already failed for lack
  // of room, the second for a PATH that is merely close to the limit.
  if (!added && !prefixed && !facts.root.empty() && wouldBe > kVariableLimit) {
    Finding &finding =
        addFinding(pFindings, "PATH_AT_LIMIT", SEVERITY_WARNING,
                   L"the load could not add this copy's folders to PATH: the new PATH would pass " +
                       withCommas(kVariableLimit) + L" characters",
                   L"PATH: " + withCommas(path.before.value.size()) +
                       L" characters; with this copy's folders " + withCommas(wouldBe),
                   fix);
    finding.variable = L"PATH";
  } else if (after + kPathRoomWanted > kVariableLimit) {
    // The test keeps the unsigned subtraction from wrapping when PATH is at or over the limit. For
    // 32,200 characters, 566 remain; at 32,166 exactly 600 remain and this branch is not reached.
    size_t left = after < kVariableLimit ? kVariableLimit - after : 0;
    Finding &finding = addFinding(
        pFindings, "PATH_AT_LIMIT", SEVERITY_WARNING,
        L"fewer than " + std::to_wstring(kPathRoomWanted) +
            L" characters remain in PATH after the load: one more copy's folders would "
            L"not fit",
        L"PATH: " + withCommas(after) + L" characters after the load; " + withCommas(left) +
            (left == 1 ? L" remains of " : L" remain of ") + withCommas(kVariableLimit),
        fix);
    finding.variable = L"PATH";
  }
}

void checkFunctionFolder(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty() || facts.functionIsFolder) return;
  std::wstring function = facts.root + L"\\FUNCTION";
  bool onPath = false;
  // Only entries that the load added count, so a FUNCTION entry that was on PATH beforehand does
  // not lead to this finding.
  for (const std::wstring &entry : entriesMarked(facts.path, ENTRY_ADDED)) {
    onPath = onPath || sameText(entry, function);
  }
  if (!onPath) return;
  // Where others may create it, it is a place to put a DLL in for this copy's programs:
  // SEARCH_PATH_WRITABLE says who.
  const SearchFolder *open = othersMayCreate(facts, function);
  // The problem text is extended below, and the severity rises from note to warning, when
  // othersMayCreate returns a folder; null means it has none to name.
  std::wstring problem =
      L"the load put the copy's FUNCTION folder on PATH, but there is no such folder";
  if (open != nullptr) problem += L", and others may create it in " + visibleText(open->examined);
  Finding &finding = addFinding(
      pFindings, "FUNCTION_MISSING", open != nullptr ? SEVERITY_WARNING : SEVERITY_NOTE, problem,
      L"missing folder: " + visibleText(function), L"create the folder " + visibleText(function));
  finding.path = function;
  finding.variable = L"PATH";
  finding.store = FINDING_STORE_LOAD;
}

// "Windows" is named in the fix as the one that reads PATH, as Java is for CLASSPATH.
void checkPathRepeats(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  checkRepeats(facts.path, L"Windows", pFindings);
}

// checkSearchFolders (search_folders.cpp): who may write in the folders searched.
const Check kSearchPathChecks[] = {checkTextPrefix,    checkOtherCopyFirst, checkPathLimit,
                                   checkSearchFolders, checkFunctionFolder, checkPathRepeats};

}  // namespace

void searchPathFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  runChecks(kSearchPathChecks, facts, pFindings);
}
