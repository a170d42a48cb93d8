#include "doctor/doctor.h"

#include <algorithm>

#include "doctor/findings_checks.h"
#include "doctor/fix_gate_findings.h"
#include "text/visible_text.h"

namespace {

// A family's findings, marked as its own for the summary.
void runFamily(void (*family)(const CheckFacts &, std::vector<Finding> *), FindingFamily which,
               const CheckFacts &facts, std::vector<Finding> *pFindings) {
  size_t first = pFindings->size();
  family(facts, pFindings);
  for (size_t i = first; i < pFindings->size(); ++i) (*pFindings)[i].family = which;
}

std::vector<Finding> decide(const CheckFacts &facts) {
  std::vector<Finding> findings;
  runFamily(librarySetUpFindings, FAMILY_LIBRARY_SET_UP, facts, &findings);
  // Run outside every copy, qrninfo has no copy to check.
  if (facts.toolOutsideCopy) return findings;
  runFamily(searchPathFindings, FAMILY_SEARCH_PATH, facts, &findings);
  runFamily(registrationFindings, FAMILY_REGISTRATIONS, facts, &findings);
  runFamily(classPathFindings, FAMILY_CLASS_PATH, facts, &findings);
  return findings;
}

// The one place findings are finalised: every fix through the gate, then warnings first;
// within a severity, by family, as the checks ran.
std::vector<Finding> finalised(const CheckFacts &facts, std::vector<Finding> findings) {
  gateFindings(facts, &findings);
  std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
    return a.severity == SEVERITY_WARNING && b.severity != SEVERITY_WARNING;
  });
  return findings;
}

}  // namespace

std::vector<Finding> decideFindings(const CheckFacts &facts) {
  return finalised(facts, decide(facts));
}

std::vector<Finding> decideFindingsForAll(const CheckFacts &facts) {
  std::vector<Finding> findings = decide(facts);
  for (const CheckFacts &gathered : facts.others) {
    // The other copy's facts, told where the machine's registrations are.
    CheckFacts copyFacts = gathered;
    copyFacts.machine = &facts;
    std::vector<Finding> more;
    runFamily(librarySetUpFindings, FAMILY_LIBRARY_SET_UP, copyFacts, &more);
    runFamily(registrationFindings, FAMILY_REGISTRATIONS, copyFacts, &more);
    runFamily(functionFolderFindings, FAMILY_SEARCH_PATH, copyFacts, &more);
    runFamily(javaArchiveFindings, FAMILY_CLASS_PATH, copyFacts, &more);
    // Each names the copy that it was found on, and its fix is for that copy.
    for (Finding &finding : more) {
      finding.subject = L"copy " + visibleText(copyFacts.copyName) + L": " + finding.subject;
      if (!finding.copy) finding.copy = copyFacts.copyName;
      finding.checkedCopy = copyFacts.copyName;
      if (!finding.fixCopy) finding.fixCopy = copyFacts.root;
      findings.push_back(finding);
    }
  }
  return finalised(facts, findings);
}

size_t warningCount(const std::vector<Finding> &findings) {
  size_t n = 0;
  for (const Finding &finding : findings) n += finding.severity == SEVERITY_WARNING ? 1 : 0;
  return n;
}
