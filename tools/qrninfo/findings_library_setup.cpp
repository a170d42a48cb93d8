// Findings on the library's own set-up: whether it can name this copy's folders at all.
#include "findings_checks.h"
#include "visible_text.h"

namespace {

// The two conditions are tested independently, so a root with both troubles gives two findings
// under the same code. They share one fix text, because a folder that meets both demands cures
// either.
void checkRootUnsafe(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty()) return;
  std::wstring fix =
      L"install the copy into a folder whose path has no \";\" and only characters "
      L"of the ANSI code page " +
      std::to_wstring(facts.ansiCodePage);
  // With the root C:\a;b the entry C:\a;b\BIN is read as C:\a and b\BIN, and neither is the copy's
  // folder.
  if (facts.root.find(L';') != std::wstring::npos) {
    Finding &finding =
        addFinding(pFindings, "ROOT_UNSAFE_IN_LIST", SEVERITY_WARNING,
                   L"the install root holds \";\", which splits every PATH and CLASSPATH entry "
                   L"under it in two, so none of them names a folder of this copy",
                   L"install root: " + visibleText(facts.root), fix);
    finding.path = facts.root;
  }
  // ansiCodePage is put into the text because the same root can be fine on a machine with another
  // code page.
  if (!facts.rootInAnsi) {
    Finding &finding =
        addFinding(pFindings, "ROOT_UNSAFE_IN_LIST", SEVERITY_WARNING,
                   L"the install root holds characters that the ANSI code page " +
                       std::to_wstring(facts.ansiCodePage) +
                       L" cannot show: the library reads its own path in that code page, so its "
                       L"PATH and CLASSPATH entries cannot name this copy's folders",
                   L"install root: " + visibleText(facts.root), fix);
    finding.path = facts.root;
  }
}

const Check kLibrarySetUpChecks[] = {checkRootUnsafe};

}  // namespace

void librarySetUpFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  runChecks(kLibrarySetUpChecks, facts, pFindings);
}
