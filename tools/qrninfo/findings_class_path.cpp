// Findings on CLASSPATH: the list the load puts in front of it, and what Java then reads.
#include "findings_checks.h"
#include "visible_text.h"

namespace {

// A leading ";" is the sign looked for: it makes the first entry of the list empty. A list that
// was not built, or is empty, gives no finding.
void checkClassPathList(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (!facts.classPathListBuilt || facts.classPathList.empty()) return;
  if (facts.classPathList[0] != ';') return;
  std::wstring java = facts.root + L"\\java";
  Finding &finding =
      addFinding(pFindings, "CLASSPATH_EMPTY_FIRST", SEVERITY_NOTE,
                 L"there is no java folder, so the list that the load puts in front of CLASSPATH "
                 L"begins with \";\", and Java reads that empty entry as the current folder",
                 L"missing folder: " + visibleText(java),
                 L"create the folder " + visibleText(java) +
                     L" (the product's Java archives belong there); an empty folder is enough");
  finding.path = java;
  finding.variable = L"CLASSPATH";
  // The empty entry comes from the load's own list, so the finding names the load as its source
  // and carries no entry number.
  finding.store = FINDING_STORE_LOAD;
}

// "Java" only fills the fix text, as the reader that already meets the first of two equal entries.
void checkClassPathRepeats(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  checkRepeats(facts.classPath, L"Java", pFindings);
}

const Check kClassPathChecks[] = {checkClassPathList, checkClassPathRepeats};

}  // namespace

void classPathFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  runChecks(kClassPathChecks, facts, pFindings);
}
