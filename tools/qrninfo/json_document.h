// qrninfo's JSON document, UTF-8, for scripts: one object in every mode, its members
// documented in docs/json.md and checked against qrninfo-report.schema.json.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "doctor/findings.h"
#include "report/report.h"

// A new number only for a change that a reader of the old form would misread: a member
// taken away, renamed or given another meaning. New members leave it as it is. 2: a finding
// is one per cause, covering every folder its fix cures ("grants"), and its fix is short,
// the reasons and caveats apart ("details").
const int kJsonSchemaVersion = 2;

// What qrninfo was asked to do.
enum DocumentMode {
  MODE_UNKNOWN,  // the command line could not be read
  MODE_REPORT,
  MODE_CHECK,
  MODE_VERSION,
};

// The document's members besides the report's own parts.
struct DocumentOutcome {
  DocumentMode mode = MODE_UNKNOWN;
  int exitCode = 0;
  std::string error;       // UTF-8: what stderr says, without "qrninfo: "; empty when all went well
  uint32_t errorCode = 0;  // the system's error code behind it, where there is one
  const std::vector<Finding> *findings = nullptr;  // --check: what it found
  std::string outsideSearch;                       // --check: the member "outsideSearch", as JSON
};

// The whole document: schemaVersion, the tool and its build, the mode and exit code, the
// library, the counts by severity; then the findings (--check), or the report's parts as
// asked for (the report, when no error stopped it); then the error.
void printJsonDocument(std::string *out, const QrnInfoReport &report,
                       const DocumentOutcome &outcome);
