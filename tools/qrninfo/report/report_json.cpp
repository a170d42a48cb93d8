/*
 * Appends the findings about one load to a string as JSON members, without the braces of the whole
 * document. printReportJson writes the level and the parts that were asked for through the helpers
 * above it, which append to the same string in output order. Separators need care:
 * printLibraryJson ends with a comma and printReportJson begins with one, so a caller has to write
 * another member between the two. Several facts that are absent come out as null, which keeps them
 * apart from false, 0 and an empty string.
 */
#include "report/report_json.h"

#include <stdio.h>

#include <vector>

#include "platform/trace_names.h"
#include "report/library.h"
#include "result_codes.h"
#include "text/json.h"
#include "text/output.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

// The quotes are part of the result, since JSON has no hexadecimal numbers: 0x1A becomes the
// string "0x0000001A". Callers must insert it without quotes of their own.
std::string hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "\"0x%08X\"", value);
  return text;
}

std::string nameOrNull(const char *name) { return name != nullptr ? jsonString(name) : "null"; }

std::string envValue(const EnvValue &value) { return value.set ? jsonString(value.value) : "null"; }

std::string levelText(const LevelText &field) { return jsonString(field.text); }

void printLevel(std::string *out, const QrnInfoReport &report) {
  const LevelFacts &level = report.level;
  appendf(out, "  \"level\": {\n");
  appendf(out, "    \"result\": %s,\n", jsonNumber(level.result).c_str());
  appendf(out, "    \"header\": %s,\n", jsonNumber(level.header).c_str());
  appendf(out, "    \"levelText\": %s,\n", levelText(level.levelText).c_str());
  appendf(out, "    \"levelCode\": %s,\n", levelText(level.levelCode).c_str());
  appendf(out, "    \"buildId\": %s,\n", levelText(level.buildId).c_str());
  appendf(out, "    \"ipText\": %s,\n", levelText(level.ipText).c_str());
  // The temporary string lives until the whole call has ended, so the pointer from c_str() is
  // still good when appendf formats it. Keeping that pointer in a variable first would leave it
  // dangling.
  appendf(out, "    \"buildDate\": %s,\n",
          level.buildDateText.empty() ? "null" : jsonString(level.buildDateText).c_str());
  appendf(out, "    \"buildDateNumber\": %s,\n", jsonNumber(level.buildDate).c_str());
  appendf(out, "    \"number\": %s,\n", jsonNumber(level.number).c_str());
  appendf(out, "    \"numberText\": %s,\n", levelText(level.numberText).c_str());
  appendf(out, "    \"reserved\": %s,\n", jsonNumber(level.reserved).c_str());
  std::string unterminated;
  // The names repeat the keys written above and must change with them, or unterminatedFields would
  // point at members that do not exist. The table's order is the order of that list.
  const struct {
    const char *name;
    const LevelText *field;
  } fields[] = {{"levelCode", &level.levelCode},
                {"levelText", &level.levelText},
                {"buildId", &level.buildId},
                {"ipText", &level.ipText},
                {"numberText", &level.numberText}};
  for (const auto &field : fields) {
    if (field.field->terminated) continue;
    if (!unterminated.empty()) unterminated += ", ";
    unterminated += jsonString(field.name);
  }
  appendf(out, "    \"unterminatedFields\": [%s]", unterminated.c_str());
  if (report.raw) {
    appendf(out, ",\n    \"raw\": \"%s\"", hexOf(level.bytes, sizeof level.bytes).c_str());
  }
  appendf(out, "\n  }");
}

std::string stringArray(const std::vector<std::wstring> &texts) {
  std::string json = "[";
  for (size_t i = 0; i < texts.size(); ++i) json += (i == 0 ? "" : ", ") + jsonString(texts[i]);
  return json + "]";
}

// Writes one variable as a member under its own name. change.entries mixes kept, added and removed
// entries, so the list after the load is made by skipping the removed ones; the added and the
// removed ones are then listed again on their own. last leaves out the comma after the object.
void printEnvChange(std::string *out, const EnvChange &change, bool last) {
  appendf(out, "    %s: {\n", jsonString(change.name).c_str());
  appendf(out, "      \"before\": %s,\n", envValue(change.before).c_str());
  appendf(out, "      \"after\": %s,\n", envValue(change.after).c_str());
  appendf(out, "      \"beforeEntries\": %s,\n", stringArray(change.beforeEntries).c_str());
  appendf(out, "      \"afterEntries\": [");
  // A flag and not an index, because removed entries are skipped: with entries marked removed,
  // kept, added, the kept one is second in the vector but the first one written, and must get no
  // comma.
  bool first = true;
  for (const EnvEntry &entry : change.entries) {
    if (entry.mark == ENTRY_REMOVED) continue;
    appendf(out, "%s\n        {\"entry\": %s, \"added\": %s}", first ? "" : ",",
            jsonString(entry.text).c_str(), jsonBool(entry.mark == ENTRY_ADDED));
    first = false;
  }
  appendf(out, "%s],\n", first ? "" : "\n      ");
  appendf(out, "      \"added\": %s,\n", stringArray(entriesMarked(change, ENTRY_ADDED)).c_str());
  appendf(out, "      \"removed\": %s\n",
          stringArray(entriesMarked(change, ENTRY_REMOVED)).c_str());
  appendf(out, "    }%s\n", last ? "" : ",");
}

// One datum can carry both value and text, as describeDatum marks a short printable datum as both.
// bytes is written when it is neither, so a reader finds at least one of the three.
std::string datumJson(const OssTraceDatum &datum) {
  DatumView view = describeDatum(datum);
  std::string json = "{\"size\": " + jsonNumber(view.size);
  if (view.isNumber) {
    json += ", \"value\": " + jsonNumber(view.number);
    if (view.codeName != nullptr) json += ", \"code\": " + jsonString(view.codeName);
  }
  if (view.isText) json += ", \"text\": " + jsonString(view.text);
  if (!view.isNumber && !view.isText) json += ", \"bytes\": \"" + view.hex + "\"";
  json += std::string(", \"truncated\": ") + jsonBool(view.truncated) + "}";
  return json;
}

// The first four members are common to all records; a point adds its data and an exit its value.
// An entry record, or one of an unknown kind, has just the four.
void printRecord(std::string *out, const OssTraceRecord &record) {
  const char *routine = traceRoutineName(record.probe);
  appendf(out, "{\"routine\": %s, \"probe\": %s, \"kind\": \"%s\", \"threadId\": %s",
          nameOrNull(routine).c_str(), hex32(record.probe).c_str(), recordKindText(record.kind),
          jsonNumber(record.threadId).c_str());
  if (record.kind == OSS_TRACE_VAR) {
    appendf(out, ", \"point\": %u, \"count\": %s, \"data\": [", record.point,
            jsonNumber(record.count).c_str());
    // record.count may be larger than the number of data kept, which is at most three, so the loop
    // is capped or it would run past record.data. With a count of 5 the output says 5 and lists
    // three data.
    uint64_t count = record.count < 3 ? record.count : 3;
    for (uint64_t i = 0; i < count; ++i) {
      appendf(out, "%s%s", i == 0 ? "" : ", ", datumJson(record.data[i]).c_str());
    }
    appendf(out, "]");
    std::string error = pointErrorText(record);
    if (!error.empty()) appendf(out, ", \"errorText\": %s", jsonString(error).c_str());
  } else if (record.kind == OSS_TRACE_EXIT) {
    appendf(out, ", \"exitValue\": %s, \"exitText\": %s", jsonNumber(record.exitValue).c_str(),
            jsonString(exitValueText(record.probe, record.exitValue)).c_str());
  }
  appendf(out, "}");
}

void printTraceReport(std::string *out, const TraceReport &trace) {
  appendf(out, "  \"trace\": {\n");
  if (!trace.unavailable.empty()) {
    appendf(out, "    \"available\": false,\n    \"reason\": %s\n  }",
            jsonString(trace.unavailable).c_str());
    return;
  }
  appendf(out, "    \"available\": true,\n    \"dropped\": %u,\n    \"records\": [",
          (unsigned)trace.dropped);
  for (size_t i = 0; i < trace.records.size(); ++i) {
    appendf(out, "%s\n      ", i == 0 ? "" : ",");
    printRecord(out, trace.records[i]);
  }
  appendf(out, "%s]\n  }", trace.records.empty() ? "" : "\n    ");
}

// The registry's texts as the library reads them, in the ANSI code page.
std::string ansiJson(const std::string &ansiText) { return jsonString(wideFromAnsi(ansiText)); }

std::string errorOrNull(DWORD error) {
  return error == ERROR_SUCCESS ? "null" : jsonString(systemErrorText(error));
}

const char *keyStateText(CopiesKeyState state) {
  switch (state) {
    case COPIES_KEY_READ:
      return "read";
    case COPIES_KEY_MISSING:
      return "missing";
    case COPIES_KEY_DENIED:
      return "access denied";
    default:
      return "unreadable";
  }
}

// copy and facts must describe the same registration; the caller pairs them by index. path and
// pathBytes are null when the value was not read, which differs from a value that was read and is
// empty.
void printRegisteredCopy(std::string *out, const RegisteredCopy &copy, const CopyFacts &facts) {
  appendf(out, "{\"name\": %s, \"path\": %s, \"pathBytes\": %s, \"error\": %s,\n",
          jsonString(copy.name).c_str(), copy.pathRead ? jsonString(copy.pathText).c_str() : "null",
          copy.pathRead ? jsonNumber(copy.pathBytes).c_str() : "null",
          errorOrNull(copy.error).c_str());
  appendf(out, "       \"pathExists\": %s, \"holdsRoot\": %s, \"foundByLookup\": %s",
          jsonBool(facts.pathExists), jsonBool(facts.holdsRoot), jsonBool(facts.foundByLookup));
  // The type where it is not REG_SZ: the lookup reads the bytes of any type as text.
  if (copy.pathRead && copy.valueType != REG_SZ) {
    appendf(out, ", \"valueType\": %s", jsonString(valueTypeName(copy.valueType)).c_str());
  }
  appendf(out, "}");
}

// report.facts runs parallel to registry.copies, and report.holding holds indexes into
// registry.copies. Whoever fills the report has to keep facts at least as long as copies, and the
// indexes below the number of copies.
void printCopiesReport(std::string *out, const CopiesReport &report) {
  const InstalledCopies &registry = report.registry;
  appendf(out, "  \"copies\": {\n");
  appendf(out, "    \"key\": %s,\n", jsonString(kInstalledCopiesKeyText).c_str());
  appendf(out, "    \"keyState\": \"%s\",\n", keyStateText(registry.state));
  appendf(out, "    \"keyError\": %s,\n", errorOrNull(registry.error).c_str());
  appendf(out, "    \"enumerationError\": %s,\n", errorOrNull(registry.enumerationError).c_str());
  appendf(out, "    \"installRoot\": %s,\n", ansiJson(report.installRoot).c_str());
  appendf(out, "    \"rootReadable\": %s,\n", jsonBool(report.rootReadable));
  appendf(out, "    \"registered\": [");
  for (size_t i = 0; i < registry.copies.size(); ++i) {
    appendf(out, "%s\n      ", i == 0 ? "" : ",");
    printRegisteredCopy(out, registry.copies[i], report.facts[i]);
  }
  appendf(out, "%s],\n    \"holding\": [", registry.copies.empty() ? "" : "\n    ");
  for (size_t i = 0; i < report.holding.size(); ++i) {
    appendf(out, "%s%s", i == 0 ? "" : ", ",
            jsonString(registry.copies[report.holding[i]].name).c_str());
  }
  appendf(out, "],\n    \"summary\": %s,\n", jsonString(holdingSummary(report)).c_str());
  bool found = report.lookupResult == RC_OK;
  appendf(out, "    \"lookup\": {\"result\": %s, \"copy\": %s, \"installRoot\": %s}\n  }",
          jsonString(lookupResultText(report.lookupResult)).c_str(),
          found ? ansiJson(report.lookupCopy).c_str() : "null",
          found ? ansiJson(report.lookupPath).c_str() : "null");
}

}  // namespace

void printLibraryJson(std::string *out, const QrnInfoReport &report) {
  if (report.libraryPath.empty()) {
    appendf(out, "  \"library\": null,\n");
    return;
  }
  // The marker is known only of a library that was loaded.
  bool marker = report.loaded && report.markerExported;
  appendf(out, "  \"library\": {\n");
  appendf(out, "    \"path\": %s,\n", jsonString(report.libraryPath).c_str());
  appendf(out, "    \"root\": %s,\n", jsonStringOrNull(report.root).c_str());
  appendf(out, "    \"loaded\": %s,\n", jsonBool(report.loaded));
  // marker is null when the library was not loaded and false when it was loaded but lacks the
  // export; markerValue is null in both cases.
  appendf(out, "    \"marker\": %s,\n", report.loaded ? jsonBool(report.markerExported) : "null");
  appendf(out, "    \"markerValue\": %s\n  },\n",
          marker ? std::to_string(report.markerValue).c_str() : "null");
}

// The report's parts, each where it was asked for: the level always.
void printReportJson(std::string *out, const QrnInfoReport &report) {
  appendf(out, ",\n");
  printLevel(out, report);
  if (report.env) {
    appendf(out, ",\n  \"environment\": {\n");
    // The first call asks for a comma and the second for none, so a variable added after classPath
    // must take over the true.
    printEnvChange(out, report.path, false);
    printEnvChange(out, report.classPath, true);
    appendf(out, "  }");
  }
  // Each optional part brings its own comma in front, so a part left out leaves no stray comma
  // behind.
  if (report.copies.requested) {
    appendf(out, ",\n");
    printCopiesReport(out, report.copies);
  }
  if (report.trace.requested) {
    appendf(out, ",\n");
    printTraceReport(out, report.trace);
  }
}
