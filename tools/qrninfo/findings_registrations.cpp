// Findings on the installed copies' registrations: whether the library's lookup finds this
// copy, and registrations that name folders no longer there.
#include "copies_report.h"
#include "counted.h"
#include "findings_checks.h"
#include "result_codes.h"
#include "utf8.h"
#include "visible_text.h"

namespace {

// Goes from no holding copy, which ends the check, to several holding copies, to a lookup that
// failed. The last two are not exclusive: a root held by two copies whose lookup also fails gives
// both findings.
void checkRegistration(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const CopiesReport &copies = facts.copies;
  // A root the library cannot read is named above; the lookup has nothing to look for.
  if (facts.root.empty() || !facts.rootInAnsi) return;
  std::wstring root = visibleText(facts.root);
  if (copies.holding.empty()) {
    // Starts with the worst case, an unreadable key, and is replaced when the key was read or does
    // not exist. The subject thus tells "no copy fits" from "nothing could be looked at".
    std::wstring registered = copiesKey() + L" cannot be read";
    if (copies.registry.state == COPIES_KEY_READ) {
      registered = counted(copies.registry.copies.size(), L"copy", L"copies") +
                   L" registered under " + copiesKey();
    } else if (copies.registry.state == COPIES_KEY_MISSING) {
      registered = copiesKey() + L" does not exist";
    }
    Finding &finding =
        addFinding(pFindings, "ROOT_NOT_REGISTERED", SEVERITY_WARNING,
                   L"no registered copy holds the install root, so the library's lookup finds no "
                   L"copy for it (no copy name, no profile keys)",
                   L"install root: " + root + L"; " + registered,
                   L"install the copy with its installer, which registers it; if it was installed "
                   L"so, repair it with the installer");
    finding.path = facts.root;
    finding.key = copiesKey();
    // A key that was read has no error worth reporting, and ERROR_SUCCESS would only mislead, so
    // the field stays unset in both cases.
    if (copies.registry.state != COPIES_KEY_READ && copies.registry.error != ERROR_SUCCESS) {
      finding.errorCode = copies.registry.error;
    }
    return;
  }
  if (copies.holding.size() > 1) {
    std::wstring names;
    // holding has indexes into registry.copies, not names, so each one is looked up there.
    for (size_t index : copies.holding) {
      names += (names.empty() ? L"" : L", ") + visibleText(copies.registry.copies[index].name);
    }
    Finding &finding = addFinding(
        pFindings, "ROOT_IN_SEVERAL_COPIES", SEVERITY_WARNING,
        L"more than one registered copy holds the install root, and the library's lookup "
        L"takes the first that the registry lists",
        L"install root: " + root + L"; held by " + names + L"; the lookup takes " +
            (copies.lookupResult == RC_OK ? visibleAnsi(copies.lookupCopy) : L"none"),
        L"remove the registrations of the copies that are not installed in " + root +
            L", or install copies in folders that do not lie within each other");
    finding.path = facts.root;
    if (copies.lookupResult == RC_OK) finding.copy = wideFromAnsi(copies.lookupCopy);
    for (size_t index : copies.holding)
      finding.copies.push_back(copies.registry.copies[index].name);
  }
  if (copies.lookupResult != RC_OK) {
    // The lookup reads the copies in order and stops at the first it cannot read.
    std::wstring blocker;
    const RegisteredCopy *pBlocker = nullptr;
    // holding is not empty here, because that case returned above. Only copies listed before the
    // first holder can have stopped the lookup: with holding[0] at 2, copies 0 and 1 are examined.
    for (size_t index = 0; index < copies.holding[0]; ++index) {
      const RegisteredCopy &copy = copies.registry.copies[index];
      // Two things count as unreadable for the lookup: a path that could not be read here either,
      // and one longer than kLookupPathBytes, which this tool may have read without trouble.
      if (!copy.pathRead || copy.pathBytes > kLookupPathBytes) {
        blocker = visibleText(copy.name);
        pBlocker = &copy;
        break;
      }
    }
    // If no earlier copy explains the stop, blocker stays empty, and the texts give the lookup's
    // result code and advise repairing the copy itself.
    Finding &finding =
        addFinding(pFindings, "LOOKUP_STOPS_EARLY", SEVERITY_WARNING,
                   L"a copy holds the install root, but the library's lookup stops before it and "
                   L"finds no copy",
                   blocker.empty() ? L"install root: " + root + L"; lookup result " +
                                         wideFromUtf8(lookupResultText(copies.lookupResult))
                                   : L"unreadable registration: " + copiesKey() + L"\\" + blocker,
                   blocker.empty() ? L"repair the copy with its installer"
                                   : L"repair or remove the registration of " + blocker);
    // pBlocker points into facts.copies, which is const here, so it stays valid while findings are
    // added. The fields take the raw name, while the texts use its visible form.
    if (pBlocker != nullptr) {
      finding.copy = pBlocker->name;
      finding.key = copiesKey() + L"\\" + pBlocker->name;
      if (pBlocker->error != ERROR_SUCCESS) finding.errorCode = pBlocker->error;
    }
    // Names the copy that should have been found, apart from finding.copy, which is the one in the
    // way.
    finding.copies.push_back(copies.registry.copies[copies.holding[0]].name);
  }
}

// Looks at every registered copy, whether or not it has to do with this root, so a leftover of
// another copy is reported as well.
void checkRegisteredPaths(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const CopiesReport &copies = facts.copies;
  for (size_t i = 0; i < copies.registry.copies.size(); ++i) {
    const RegisteredCopy &copy = copies.registry.copies[i];
    // copies.facts runs parallel to registry.copies, so the same index must serve both. An unread
    // path is skipped, since nothing is known about its folder.
    if (!copy.pathRead || copies.facts[i].pathExists) continue;
    std::wstring name = visibleText(copy.name);
    Finding &finding =
        addFinding(pFindings, "REGISTERED_PATH_MISSING", SEVERITY_NOTE,
                   L"a registered copy's \"QRN Path Name\" names a folder that does not exist",
                   L"copy " + name + L": " + visibleText(copy.pathText),
                   L"uninstall " + name +
                       L" with its installer; if its folder was deleted by hand, "
                       L"remove the key " +
                       copiesKey() + L"\\" + name);
    finding.path = copy.pathText;
    finding.copy = copy.name;
    finding.key = copiesKey() + L"\\" + copy.name;
  }
}

const Check kRegistrationChecks[] = {checkRegistration, checkRegisteredPaths};

}  // namespace

void registrationFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  runChecks(kRegistrationChecks, facts, pFindings);
}
