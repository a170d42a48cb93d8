/*
 * Small helpers that the finding checks share: comparing texts and folders, wording numbers and
 * sentences, and appending a finding to the caller's list. checkRepeats is the one full check
 * here. It compares the entries of a variable after the load with each other, then uses
 * positionBeforeLoad to turn a place after the load into the place the entry had before it. Places
 * count from 1 in findings but from 0 in the vectors.
 */
#include "findings_checks.h"

#include "copies/copies.h"
#include "envpath/envpath.h"
#include "installed_copies.h"
#include "utf8.h"
#include "visible_text.h"

bool sameText(const std::wstring &a, const std::wstring &b) {
  return CompareStringOrdinal(a.data(), (int)a.size(), b.data(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// Folds only A to Z and compares text, not path components, so "C:\QRN2\BIN" begins with "c:\qrn".
// An empty prefix fits every text.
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

// Two spellings count as one folder when each path lies within the other. If either has no exact
// ANSI form, only the text is compared, ignoring case.
bool sameFolder(const std::wstring &a, const std::wstring &b) {
  std::string ansiA;
  std::string ansiB;
  if (exactAnsiOf(a, &ansiA) && exactAnsiOf(b, &ansiB)) {
    return sqloPathIsWithin(ansiA.c_str(), ansiB.c_str()) == 1 &&
           sqloPathIsWithin(ansiB.c_str(), ansiA.c_str()) == 1;
  }
  return sameText(a, b);
}

// Works from the right, so earlier insertions do not shift later ones: 1234567 becomes 1234,567
// and then 1,234,567.
std::wstring withCommas(size_t n) {
  std::wstring digits = std::to_wstring(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, L",");
  return digits;
}

// Without a ";" find gives npos, and substr then returns the whole value.
std::wstring firstEntry(const std::wstring &value) { return value.substr(0, value.find(L';')); }

std::wstring visibleAnsi(const std::string &ansiText) {
  return visibleText(wideFromAnsi(ansiText));
}

std::wstring copiesKey() { return kInstalledCopiesKeyWide; }

namespace {

std::wstring sentence(std::wstring text) {
  if (!text.empty() && text[0] >= L'a' && text[0] <= L'z') {
    text[0] = (wchar_t)(text[0] - L'a' + L'A');
  }
  return text;
}

}  // namespace

// The returned reference is for filling in optional fields at once; the next finding added to the
// vector may invalidate it.
Finding &addFinding(std::vector<Finding> *pFindings, const char *code, Severity severity,
                    const std::wstring &problem, const std::wstring &subject,
                    const std::wstring &fix) {
  pFindings->push_back({code, severity, sentence(problem), subject, sentence(fix)});
  return pFindings->back();
}

// With A kept, B removed, C added and D kept, index 2 (D) gives 3, since B still counts before the
// load; index 1 (C) gives nothing.
std::optional<size_t> positionBeforeLoad(const EnvChange &change, size_t afterIndex) {
  size_t before = 0;
  size_t after = 0;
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
    // In A;B;A;A the third entry has one earlier match and is reported; the fourth has two and is
    // skipped.
    if (places != 1) continue;
    Finding &finding = addFinding(pFindings, "REPEATED_ENTRY", SEVERITY_NOTE,
                                  L"an entry stands more than once in " + name + L" after the load",
                                  name + L" entries " + std::to_wstring(first + 1) + L" and " +
                                      std::to_wstring(i + 1) + L": " + visibleText(entries[i]),
                                  L"take the later " + visibleText(entries[i]) + L" off " + name +
                                      L"; " + reader + L" reads the first already");
    finding.path = entries[i];
    finding.variable = name;
    finding.entry = positionBeforeLoad(change, i);
    if (!finding.entry) finding.store = FINDING_STORE_LOAD;
    if (finding.entry) finding.earlierEntry = positionBeforeLoad(change, first);
  }
}
