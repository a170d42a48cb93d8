#include <stdio.h>

#include "findings.h"
#include "json_output.h"
#include "output.h"
#include "utf8.h"

namespace {

const char *severityText(Severity severity) {
  return severity == SEVERITY_WARNING ? "warning" : "note";
}

std::string counted(size_t n, const char *one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

}  // namespace

void printFindings(std::string *out, const CheckFacts &facts,
                   const std::vector<Finding> &findings) {
  appendf(out, "Install root      %s\n", facts.root.empty() ? "(none)" : shown(facts.root).c_str());
  appendf(out, "\n");
  if (findings.empty()) {
    appendf(out, "No findings: nothing in this set-up is known to make the library misbehave.\n");
    return;
  }
  size_t warnings = warningCount(findings);
  appendf(out, "Findings: %s, %s\n", counted(warnings, "warning").c_str(),
          counted(findings.size() - warnings, "note").c_str());
  for (const Finding &finding : findings) {
    appendf(out, "\n%s %s\n", severityText(finding.severity), finding.code);
    appendf(out, "  %s\n", shown(finding.problem).c_str());
    appendf(out, "  where  %s\n", shown(finding.subject).c_str());
    appendf(out, "  fix    %s\n", shown(finding.fix).c_str());
  }
}

void printFindingsJson(std::string *out, const std::vector<Finding> &findings) {
  appendf(out, "[");
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding &finding = findings[i];
    appendf(out, "%s\n  {\"code\": %s, \"severity\": \"%s\",\n", i == 0 ? "" : ",",
            jsonString(finding.code).c_str(), severityText(finding.severity));
    appendf(out, "   \"problem\": %s,\n", jsonString(finding.problem).c_str());
    appendf(out, "   \"subject\": %s,\n", jsonString(finding.subject).c_str());
    appendf(out, "   \"fix\": %s}", jsonString(finding.fix).c_str());
  }
  appendf(out, "%s]\n", findings.empty() ? "" : "\n");
}
