/*
 * Writes the findings and the search for product DLLs outside BIN, as text for a person or as JSON
 * for a program. Both forms append to the caller's string and take their severity words and
 * warning counts from the same helpers. The text form shows problem, subject and fix, while the
 * JSON form adds the optional fields that a finding carries. The JSON functions return or append
 * pieces of a larger object, so the caller has to write the braces and separators around them.
 */
#include <stdio.h>

#include "counted.h"
#include "findings.h"
#include "findings_checks.h"
#include "json_output.h"
#include "output.h"
#include "utf8.h"

namespace {

const char *severityText(Severity severity) {
  return severity == SEVERITY_WARNING ? "warning" : "note";
}

// The default covers FINDING_STORE_LOAD, and a store added to the enum later would also be written
// as "load" until it gets a case here.
const char *storeText(FindingStore store) {
  switch (store) {
    case FINDING_STORE_MACHINE:
      return "machine";
    case FINDING_STORE_USER:
      return "user";
    case FINDING_STORE_PROCESS:
      return "process";
    default:
      return "load";
  }
}

// One finding as a JSON object on one line: its texts, then the fields that are set.
std::string findingJson(const Finding &finding) {
  // The code, the severity and the three texts are written for every finding, so each later field
  // can begin with its own comma.
  std::string json = "{\"code\": " + jsonString(finding.code) + ", \"severity\": \"" +
                     severityText(finding.severity) + "\"";
  // Only the value goes through jsonString; the name is written as it stands and must need no
  // escaping.
  auto text = [&](const char *name, const std::wstring &value) {
    json += std::string(", \"") + name + "\": " + jsonString(value);
  };
  auto number = [&](const char *name, uint64_t value) {
    json += std::string(", \"") + name + "\": " + std::to_string(value);
  };
  text("problem", finding.problem);
  text("subject", finding.subject);
  text("fix", finding.fix);
  // A registration may name the empty text: that is no path, and the field is left out.
  if (finding.path && !finding.path->empty()) text("path", *finding.path);
  // An optional field that is not set is left out rather than written as null, so a reader has to
  // test for its presence.
  if (finding.variable) text("variable", *finding.variable);
  if (finding.entry) number("entry", *finding.entry);
  if (finding.earlierEntry) number("earlierEntry", *finding.earlierEntry);
  if (finding.store) json += std::string(", \"store\": \"") + storeText(*finding.store) + "\"";
  if (finding.copy) text("copy", *finding.copy);
  if (!finding.copies.empty()) {
    json += ", \"copies\": [";
    for (size_t i = 0; i < finding.copies.size(); ++i) {
      json += (i == 0 ? "" : ", ") + jsonString(finding.copies[i]);
    }
    json += "]";
  }
  if (finding.key) text("key", *finding.key);
  if (finding.errorCode) number("errorCode", *finding.errorCode);
  if (finding.correctedValue) text("correctedValue", *finding.correctedValue);
  if (finding.command) text("command", *finding.command);
  if (finding.checkedCopy) text("checkedCopy", *finding.checkedCopy);
  if (finding.refused) text("refused", *finding.refused);
  return json + "}";
}

// As `where` lists them: every product DLL that a program outside this copy's BIN meets.
void printOutsideSearch(std::string *out, const CheckFacts &facts) {
  // No hits is a result too and gets its own line, so the reader can tell it from a search left
  // out of the report.
  if (facts.outsideSearch.empty()) {
    appendf(out,
            "Outside BIN       no product DLL in the system folders or on PATH before the load\n");
    return;
  }
  appendf(out,
          "Outside BIN       the product DLLs a program in another folder meets, in the loader's "
          "order\n");
  for (const DllHit &hit : facts.outsideSearch) {
    // hit.entry has a meaning only for a hit found through PATH; a system folder has no entry to
    // name.
    std::wstring place = hit.systemFolder ? L"system folder" : pathPlace(facts, hit.entry);
    appendf(out, "  %s  (%s)\n", shown(hit.path).c_str(), shown(place).c_str());
  }
}

}  // namespace

void printFindings(std::string *out, const CheckFacts &facts,
                   const std::vector<Finding> &findings) {
  appendf(out, "Install root      %s\n", facts.root.empty() ? "(none)" : shown(facts.root).c_str());
  appendf(out, "\n");
  printOutsideSearch(out, facts);
  appendf(out, "\n");
  if (findings.empty()) {
    appendf(out, "No findings: nothing in this set-up is known to make the library misbehave.\n");
    return;
  }
  // Whatever is not a warning is counted as a note, which holds while Severity has just these two
  // values.
  size_t warnings = warningCount(findings);
  appendf(out, "Findings: %s, %s\n", counted(warnings, "warning", "warnings").c_str(),
          counted(findings.size() - warnings, "note", "notes").c_str());
  for (const Finding &finding : findings) {
    appendf(out, "\n%s %s\n", severityText(finding.severity), finding.code);
    appendf(out, "  %s\n", shown(finding.problem).c_str());
    appendf(out, "  where  %s\n", shown(finding.subject).c_str());
    appendf(out, "  fix    %s\n", shown(finding.fix).c_str());
  }
}

// Returns only the array, without a member name. The hits keep the order of the search, so the
// first one listed for a name is the one met first.
std::string outsideSearchJson(const CheckFacts &facts) {
  std::string json = "[";
  for (size_t i = 0; i < facts.outsideSearch.size(); ++i) {
    const DllHit &hit = facts.outsideSearch[i];
    json += std::string(i == 0 ? "" : ",") + "\n    {\"name\": " + jsonString(hit.name) +
            ", \"path\": " + jsonString(hit.path) +
            ", \"systemFolder\": " + (hit.systemFolder ? "true" : "false");
    if (!hit.systemFolder) {
      // A scratch finding, filled only to get the entry number and store by the same rules as real
      // findings. Both optionals are dereferenced below without a test, so setEntryFields must set
      // them for every PATH hit.
      Finding place(nullptr, SEVERITY_NOTE, L"", L"", L"");
      setEntryFields(&place, L"PATH", hit.entry, originAt(facts.pathOrigins, hit.entry));
      json += ", \"entry\": " + std::to_string(*place.entry) + ", \"store\": \"" +
              storeText(*place.store) + "\"";
    }
    json += "}";
  }
  // An empty array closes on the same line as \"[]\"; otherwise the bracket gets a line of its
  // own.
  return json + (facts.outsideSearch.empty() ? "]" : "\n  ]");
}

// Appends two members, "counts" and "findings", with no comma after the last, so a caller that
// adds another member must write the comma first.
void printFindingsJson(std::string *out, const std::vector<Finding> &findings) {
  size_t warnings = warningCount(findings);
  appendf(out, "  \"counts\": {\"warning\": %zu, \"note\": %zu},\n", warnings,
          findings.size() - warnings);
  appendf(out, "  \"findings\": [");
  for (size_t i = 0; i < findings.size(); ++i) {
    appendf(out, "%s\n    %s", i == 0 ? "" : ",", findingJson(findings[i]).c_str());
  }
  appendf(out, "%s]", findings.empty() ? "" : "\n  ");
}
