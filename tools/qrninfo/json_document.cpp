#include "json_document.h"

#include "build_info.h"
#include "doctor/findings_print.h"
#include "options.h"
#include "report/report_json.h"
#include "text/json.h"
#include "text/output.h"

namespace {

void printBuild(std::string *out) {
  appendf(out, "  \"build\": {\n");
  appendf(out, "    \"commit\": %s,\n", jsonStringOrNull(std::string(kBuildCommit)).c_str());
  appendf(out, "    \"sourceDateEpoch\": %s,\n", jsonNumber(kBuildSourceDateEpoch).c_str());
  appendf(out, "    \"time\": %s,\n", jsonString(buildTimeText()).c_str());
  appendf(out, "    \"cCompiler\": %s,\n", jsonString(kBuildCCompiler).c_str());
  appendf(out, "    \"cxxCompiler\": %s,\n", jsonString(kBuildCxxCompiler).c_str());
  appendf(out, "    \"linker\": %s,\n", jsonString(kBuildLinker).c_str());
  appendf(out, "    \"resourceCompiler\": %s\n  },\n", jsonString(kBuildResourceCompiler).c_str());
}

// Exit 1: the command line; exit 2: the library could not be loaded or used.
std::string errorJson(const DocumentOutcome &outcome) {
  if (outcome.error.empty()) return "null";
  std::string json = std::string("{\"kind\": \"") +
                     (outcome.mode == MODE_UNKNOWN ? "usage" : "library") +
                     "\", \"message\": " + jsonString(outcome.error);
  if (outcome.errorCode != 0) json += ", \"errorCode\": " + jsonNumber(outcome.errorCode);
  return json + "}";
}

}  // namespace

void printJsonDocument(std::string *out, const QrnInfoReport &report,
                       const DocumentOutcome &outcome) {
  static const char *const kModes[] = {"null", "\"report\"", "\"check\"", "\"version\""};
  appendf(out, "{\n");
  appendf(out, "  \"schemaVersion\": %d,\n", kJsonSchemaVersion);
  appendf(out, "  \"tool\": \"qrninfo\",\n");
  appendf(out, "  \"version\": %s,\n", jsonString(kQrnInfoVersion).c_str());
  printBuild(out);
  appendf(out, "  \"mode\": %s,\n", kModes[outcome.mode]);
  appendf(out, "  \"exitCode\": %d,\n", outcome.exitCode);
  printLibraryJson(out, report);
  if (outcome.findings != nullptr) {
    printFindingsJson(out, *outcome.findings);
    if (!outcome.outsideSearch.empty()) {
      appendf(out, ",\n  \"outsideSearch\": %s", outcome.outsideSearch.c_str());
    }
  } else {
    appendf(out, "  \"counts\": null");
  }
  if (outcome.mode == MODE_REPORT && outcome.error.empty()) printReportJson(out, report);
  appendf(out, ",\n  \"error\": %s\n}\n", errorJson(outcome).c_str());
}
