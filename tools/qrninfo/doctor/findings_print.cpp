/*
 * Turns the results of the set-up checks into output, either text for a terminal or members of a
 * JSON document. Nothing is judged here: the code reads the gathered facts and the finished
 * findings and appends to the caller's string or returns one. The text path prints the root, the
 * outside search, the counts and a verdict per family, then each finding in turn. The JSON path
 * builds each finding as one string through small helpers that map enum values to fixed words.
 * Both paths show findings in the order given, so sorting has to happen before the call.
 */
#include "doctor/findings_print.h"

#include <stdio.h>

#include "doctor/doctor.h"
#include "doctor/finding_codes.h"
#include "doctor/findings.h"
#include "doctor/findings_checks.h"
#include "doctor/folder_access.h"
#include "text/counted.h"
#include "text/json.h"
#include "text/output.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

// Whatever is not a warning reads as a note, which agrees with the counts below, where notes are
// the findings left after the warnings.
const char *severityText(Severity severity) {
  return severity == SEVERITY_WARNING ? "warning" : "note";
}

// The default branch answers for every store not named above it, so a new enum value would print
// as "load" until it gets its own case.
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

// These are the JSON words for the families; the text summary takes its names from familyTable
// instead. A family without a case here would come out as "classPath".
const char *familyText(FindingFamily family) {
  switch (family) {
    case FAMILY_LIBRARY_SET_UP:
      return "librarySetUp";
    case FAMILY_SEARCH_PATH:
      return "searchPath";
    case FAMILY_REGISTRATIONS:
      return "registrations";
    default:
      return "classPath";
  }
}

// {"path", "variable", "missing", "examined", "principal", "sid", "rights", "owner",
// "inherited"}: the rights by name, as the texts give them.
std::string grantJson(const FindingGrant &grant) {
  std::string json = "{\"path\": " + jsonString(grant.path);
  // Only this member is optional: the others are written even when their text is empty.
  if (!grant.variable.empty()) json += ", \"variable\": " + jsonString(grant.variable);
  json += std::string(", \"missing\": ") + (grant.missing ? "true" : "false") +
          ", \"examined\": " + jsonString(grant.examined) +
          ", \"principal\": " + jsonString(grant.principal) +
          ", \"sid\": " + jsonString(grant.sid) + ", \"rights\": [";
  // In the order the texts name them.
  std::string names = rightsText(grant.rights);
  // Splits the joined text back into array elements. With "read, write", the first pass takes 0 to
  // 4 and moves to 6; the second finds no separator, takes up to 11 and sets the position to 13,
  // which ends the loop. An empty text gives an empty array. A right whose own name held a comma
  // and a space would be split in two.
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find(", ", at);
    if (end == std::string::npos) end = names.size();
    json += (at == 0 ? "" : ", ") + jsonString(names.substr(at, end - at));
    at = end + 2;
  }
  return json + "], \"owner\": " + (grant.owner ? "true" : "false") +
         ", \"inherited\": " + (grant.inherited ? "true" : "false") + "}";
}

// One finding as a JSON object on one line: its texts, then the fields that are set.
std::string findingJson(const Finding &finding) {
  std::string json = "{\"code\": " + jsonString(finding.code) + ", \"severity\": \"" +
                     severityText(finding.severity) + "\"";
  // Both lambdas append to the string above by reference and begin with a comma, so they may run
  // only after a first member is in place. The member name goes in unescaped and must be a plain
  // literal.
  auto text = [&](const char *name, const std::wstring &value) {
    json += std::string(", \"") + name + "\": " + jsonString(value);
  };
  auto number = [&](const char *name, uint64_t value) {
    json += std::string(", \"") + name + "\": " + std::to_string(value);
  };
  // These three are written for every finding, even when empty, so a reader of the JSON can count
  // on them.
  text("problem", finding.problem);
  text("subject", finding.subject);
  text("fix", finding.fix);
  json += std::string(", \"family\": \"") + familyText(finding.family) + "\"";
  if (!finding.details.empty()) {
    json += ", \"details\": [";
    for (size_t i = 0; i < finding.details.size(); ++i) {
      json += (i == 0 ? "" : ", ") + jsonString(finding.details[i]);
    }
    json += "]";
  }
  // A registration may name the empty text: that is no path, and the field is left out.
  if (finding.path && !finding.path->empty()) text("path", *finding.path);
  // From here on the test is whether a field is set, not what it holds: an entry number or error
  // code of 0 is still written.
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
  if (!finding.grants.empty()) {
    json += ", \"grants\": [";
    for (size_t i = 0; i < finding.grants.size(); ++i) {
      json += (i == 0 ? "" : ", ") + grantJson(finding.grants[i]);
    }
    json += "]";
  }
  return json + "}";
}

// As `where` lists them: every product DLL that a program outside this copy's BIN meets.
void printOutsideSearch(std::string *out, const CheckFacts &facts) {
  if (facts.outsideSearch.empty()) {
    appendf(out,
            "Outside BIN       no product DLL in a system folder or on PATH before the load\n");
    return;
  }
  appendf(out,
          "Outside BIN       the product DLLs a program in another folder meets, in the loader's "
          "order\n");
  for (const DllHit &hit : facts.outsideSearch) {
    // The entry number is looked up only for a hit from PATH; for a system folder it is not read.
    std::wstring place = hit.systemFolder ? L"system folder" : pathPlace(facts, hit.entry);
    appendf(out, "  %s  (%s)\n", shown(hit.path).c_str(), shown(place).c_str());
  }
}

// A line per family of checks with its verdict: "ok", or what it found and the codes.
void printSummary(std::string *out, const CheckFacts &facts, const std::vector<Finding> &findings) {
  // Walks the families rather than the findings, so a family with nothing found still gets its
  // "ok" line.
  for (int family = 0; family < FAMILY_COUNT; ++family) {
    size_t warnings = 0;
    size_t notes = 0;
    std::string codes;
    for (const Finding &finding : findings) {
      if (finding.family != family) continue;
      (finding.severity == SEVERITY_WARNING ? warnings : notes) += 1;
      // Each code once, in the order of the findings: warnings first.
      std::string code = finding.code;
      // The separators around both texts make this a match of whole codes. With "AB, C" collected,
      // the text searched is ", AB, C,": " B," is not found in it, so B is added, while " C," is
      // found and skipped.
      if ((", " + codes + ",").find(" " + code + ",") == std::string::npos) {
        codes += (codes.empty() ? "" : ", ") + code;
      }
    }
    std::string verdict = "ok";
    if (warnings + notes > 0) {
      // Builds, for example, "2 warnings, 1 note: A, B"; a count of zero is left out.
      verdict = warnings > 0 ? counted(warnings, "warning", "warnings") : "";
      if (notes > 0) verdict += (verdict.empty() ? "" : ", ") + counted(notes, "note", "notes");
      verdict += ": " + codes;
    }
    // Without a load, what it does to PATH and CLASSPATH is not known.
    if ((family == FAMILY_SEARCH_PATH || family == FAMILY_CLASS_PATH) && !loadRan(facts)) {
      // Added to whatever verdict stands, even "ok", so that a family judged without a real load
      // does not look fully checked.
      verdict += "; the library did not load, so what its load adds is not judged";
    } else if ((family == FAMILY_SEARCH_PATH || family == FAMILY_CLASS_PATH) &&
               facts.loadForeseen) {
      verdict += "; the library did not load: its load is judged as it would run";
    }
    appendf(out, "  %-15s %s\n", familyTable((FindingFamily)family).name, verdict.c_str());
  }
}

}  // namespace

void printFindings(std::string *out, const CheckFacts &facts, const std::vector<Finding> &findings,
                   bool verbose) {
  // The root is the library's path without BIN and the file: named where there is none.
  if (verbose || facts.root.empty()) {
    appendf(out, "Install root      %s\n",
            facts.root.empty() ? "(none)" : shown(facts.root).c_str());
  }
  // Where nothing is met, the search path's verdict says all there is.
  if (verbose || !facts.outsideSearch.empty()) {
    appendf(out, "\n");
    printOutsideSearch(out, facts);
  }
  appendf(out, "\n");
  size_t warnings = warningCount(findings);
  if (findings.empty()) {
    appendf(out, "No findings: nothing in this set-up is known to make the library misbehave.\n");
  } else {
    appendf(out, "Findings: %s, %s\n", counted(warnings, "warning", "warnings").c_str(),
            counted(findings.size() - warnings, "note", "notes").c_str());
  }
  printSummary(out, facts, findings);
  // The family lines are already out by now; without findings, only the per-finding blocks and the
  // closing hint are skipped.
  if (findings.empty()) return;
  bool detailsLeftOut = false;
  bool commands = false;
  for (const Finding &finding : findings) {
    appendf(out, "\n%s %s\n", severityText(finding.severity), finding.code);
    appendf(out, "  %s\n", shown(finding.problem).c_str());
    appendf(out, "  where  %s\n", shown(finding.subject).c_str());
    appendf(out, "  fix    %s\n", shown(finding.fix).c_str());
    // Both flags have to be gathered before the jump for non-verbose output, since the closing
    // line depends on them in that mode too.
    detailsLeftOut = detailsLeftOut || !finding.details.empty();
    commands = commands || finding.command.has_value();
    if (!verbose) continue;
    for (const std::wstring &detail : finding.details) {
      appendf(out, "  also   %s\n", shown(detail).c_str());
    }
  }
  // The hint about --verbose appears only if details were really held back.
  appendf(out, "\n%s%s\n", commands ? "Commands: cmd.exe as administrator. " : "",
          !verbose && detailsLeftOut ? "More: --verbose, qrninfo --explain CODE."
                                     : "More: qrninfo --explain CODE.");
}

std::string outsideSearchJson(const CheckFacts &facts) {
  std::string json = "[";
  for (size_t i = 0; i < facts.outsideSearch.size(); ++i) {
    const DllHit &hit = facts.outsideSearch[i];
    json += std::string(i == 0 ? "" : ",") + "\n    {\"name\": " + jsonString(hit.name) +
            ", \"path\": " + jsonString(hit.path) +
            ", \"systemFolder\": " + (hit.systemFolder ? "true" : "false");
    if (!hit.systemFolder) {
      // A scratch finding, used only so that setEntryFields works out the entry and store the same
      // way as for real findings. Both are dereferenced below, so that call must set them. Its
      // null code is never printed.
      Finding place(nullptr, SEVERITY_NOTE, L"", L"", L"");
      setEntryFields(&place, L"PATH", hit.entry, originAt(facts.pathOrigins, hit.entry));
      json += ", \"entry\": " + std::to_string(*place.entry) + ", \"store\": \"" +
              storeText(*place.store) + "\"";
    }
    json += "}";
  }
  // The closing bracket goes on its own line only after elements; an empty list stays "[]".
  return json + (facts.outsideSearch.empty() ? "]" : "\n  ]");
}

// Writes bare members without enclosing braces and without a comma after the last, so the caller
// supplies both as its document needs.
void printFindingsJson(std::string *out, const std::vector<Finding> &findings) {
  size_t warnings = warningCount(findings);
  appendf(out, "  \"counts\": {\"warning\": %zu, \"note\": %zu},\n", warnings,
          findings.size() - warnings);
  appendf(out, "  \"findings\": [");
  for (size_t i = 0; i < findings.size(); ++i) {
    // The finding is passed as an argument, not as the format, so a percent sign in a path or
    // command is printed as it is.
    appendf(out, "%s\n    %s", i == 0 ? "" : ",", findingJson(findings[i]).c_str());
  }
  appendf(out, "%s]", findings.empty() ? "" : "\n  ");
}
