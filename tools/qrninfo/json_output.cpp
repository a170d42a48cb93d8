#include "json_output.h"

#include <windows.h>

#include <vector>

#include "library.h"
#include "options.h"
#include "platform/trace_names.h"
#include "visible_text.h"

namespace {

// Texts of the library and the environment are in the ANSI code page; JSON is UTF-8.
std::string utf8FromAnsi(const std::string &text) {
  if (text.empty()) return text;
  int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0);
  if (wide <= 0) return text;
  std::vector<wchar_t> buffer((size_t)wide);
  MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), buffer.data(), wide);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return text;
  std::string utf8((size_t)bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, &utf8[0], bytes, nullptr, nullptr);
  return utf8;
}

// The digits stand unquoted, as a JSON number. The largest 64-bit value has 20 digits, well within
// the buffer.
std::string number(uint64_t value) {
  char text[32];
  snprintf(text, sizeof text, "%llu", (unsigned long long)value);
  return text;
}

// JSON has no hexadecimal numbers, so this is a string with its quotes included: 26 becomes
// "0x0000001A", 12 characters and the terminator in a buffer of 16.
std::string hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "\"0x%08X\"", value);
  return text;
}

const char *jsonBool(bool value) { return value ? "true" : "false"; }

std::string nameOrNull(const char *name) { return name != nullptr ? jsonString(name) : "null"; }

// A variable that is set but empty gives "", which keeps it apart from one that is not set, given
// as null.
std::string envValue(const EnvValue &value) { return value.set ? jsonString(value.value) : "null"; }

std::string levelText(const LevelText &field) { return jsonString(field.text); }

void printLevel(FILE *out, const QrnInfoReport &report) {
  const LevelFacts &level = report.level;
  fprintf(out, "  \"level\": {\n");
  fprintf(out, "    \"result\": %s,\n", number(level.result).c_str());
  fprintf(out, "    \"header\": %s,\n", number(level.header).c_str());
  fprintf(out, "    \"levelText\": %s,\n", levelText(level.levelText).c_str());
  fprintf(out, "    \"levelCode\": %s,\n", levelText(level.levelCode).c_str());
  fprintf(out, "    \"buildId\": %s,\n", levelText(level.buildId).c_str());
  fprintf(out, "    \"ipText\": %s,\n", levelText(level.ipText).c_str());
  fprintf(out, "    \"buildDate\": %s,\n",
          level.buildDateText.empty() ? "null" : jsonString(level.buildDateText).c_str());
  fprintf(out, "    \"buildDateNumber\": %s,\n", number(level.buildDate).c_str());
  fprintf(out, "    \"number\": %s,\n", number(level.number).c_str());
  fprintf(out, "    \"numberText\": %s,\n", levelText(level.numberText).c_str());
  fprintf(out, "    \"reserved\": %s,\n", number(level.reserved).c_str());
  std::string unterminated;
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
  fprintf(out, "    \"unterminatedFields\": [%s]", unterminated.c_str());
  if (report.raw) {
    fprintf(out, ",\n    \"raw\": \"%s\"", hexOf(level.bytes, sizeof level.bytes).c_str());
  }
  fprintf(out, "\n  }");
}

void printEnvChange(FILE *out, const EnvChange &change, bool last) {
  fprintf(out, "    %s: {\n", jsonString(change.name).c_str());
  fprintf(out, "      \"before\": %s,\n", envValue(change.before).c_str());
  fprintf(out, "      \"after\": %s,\n", envValue(change.after).c_str());
  fprintf(out, "      \"beforeEntries\": [");
  for (size_t i = 0; i < change.beforeEntries.size(); ++i) {
    fprintf(out, "%s%s", i == 0 ? "" : ", ", jsonString(change.beforeEntries[i]).c_str());
  }
  fprintf(out, "],\n      \"afterEntries\": [");
  for (size_t i = 0; i < change.afterEntries.size(); ++i) {
    const EnvEntry &entry = change.afterEntries[i];
    fprintf(out, "%s\n        {\"entry\": %s, \"added\": %s}", i == 0 ? "" : ",",
            jsonString(entry.text).c_str(), jsonBool(entry.added));
  }
  fprintf(out, "%s],\n      \"added\": [", change.afterEntries.empty() ? "" : "\n      ");
  bool first = true;
  for (const EnvEntry &entry : change.afterEntries) {
    if (!entry.added) continue;
    fprintf(out, "%s%s", first ? "" : ", ", jsonString(entry.text).c_str());
    first = false;
  }
  fprintf(out, "]\n    }%s\n", last ? "" : ",");
}

// A datum is given as a number, as text, or, when it is neither, as its bytes in hexadecimal. The
// size and the truncated mark are there in each case, and a code name accompanies a number that
// has one.
std::string datumJson(const OssTraceDatum &datum) {
  DatumView view = describeDatum(datum);
  std::string json = "{\"size\": " + number(view.size);
  if (view.isNumber) {
    json += ", \"value\": " + number(view.number);
    if (view.codeName != nullptr) json += ", \"code\": " + jsonString(view.codeName);
  }
  if (view.isText) json += ", \"text\": " + jsonString(view.text);
  if (!view.isNumber && !view.isText) json += ", \"bytes\": \"" + view.hex + "\"";
  json += std::string(", \"truncated\": ") + jsonBool(view.truncated) + "}";
  return json;
}

void printRecord(FILE *out, const OssTraceRecord &record) {
  const char *routine = traceRoutineName(record.probe);
  fprintf(out, "{\"routine\": %s, \"probe\": %s, \"kind\": \"%s\", \"threadId\": %s",
          nameOrNull(routine).c_str(), hex32(record.probe).c_str(), recordKindText(record.kind),
          number(record.threadId).c_str());
  if (record.kind == OSS_TRACE_VAR) {
    fprintf(out, ", \"point\": %u, \"count\": %s, \"data\": [", record.point,
            number(record.count).c_str());
    uint64_t count = record.count < 3 ? record.count : 3;
    for (uint64_t i = 0; i < count; ++i) {
      fprintf(out, "%s%s", i == 0 ? "" : ", ", datumJson(record.data[i]).c_str());
    }
    fprintf(out, "]");
  } else if (record.kind == OSS_TRACE_EXIT) {
    fprintf(out, ", \"exitValue\": %s, \"exitText\": %s", number(record.exitValue).c_str(),
            jsonString(exitValueText(record.probe, record.exitValue)).c_str());
  }
  fprintf(out, "}");
}

void printTraceReport(FILE *out, const TraceReport &trace) {
  fprintf(out, "  \"trace\": {\n");
  if (!trace.unavailable.empty()) {
    fprintf(out, "    \"available\": false,\n    \"reason\": %s\n  }",
            jsonString(trace.unavailable).c_str());
    return;
  }
  fprintf(out, "    \"available\": true,\n    \"dropped\": %u,\n    \"records\": [",
          (unsigned)trace.dropped);
  for (size_t i = 0; i < trace.records.size(); ++i) {
    fprintf(out, "%s\n      ", i == 0 ? "" : ",");
    printRecord(out, trace.records[i]);
  }
  fprintf(out, "%s]\n  }", trace.records.empty() ? "" : "\n    ");
}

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

void printRegisteredCopy(FILE *out, const RegisteredCopy &copy, const CopyFacts &facts) {
  fprintf(out, "{\"name\": %s, \"path\": %s, \"pathBytes\": %s, \"error\": %s,\n",
          jsonString(copy.name).c_str(), copy.pathRead ? jsonString(copy.path).c_str() : "null",
          copy.pathRead ? number(copy.pathBytes).c_str() : "null", errorOrNull(copy.error).c_str());
  fprintf(out, "       \"pathExists\": %s, \"holdsRoot\": %s, \"foundByLookup\": %s}",
          jsonBool(facts.pathExists), jsonBool(facts.holdsRoot), jsonBool(facts.foundByLookup));
}

void printCopiesReport(FILE *out, const CopiesReport &report) {
  const InstalledCopies &registry = report.registry;
  fprintf(out, "  \"copies\": {\n");
  fprintf(out, "    \"key\": %s,\n", jsonString(kInstalledCopiesKeyText).c_str());
  fprintf(out, "    \"keyState\": \"%s\",\n", keyStateText(registry.state));
  fprintf(out, "    \"keyError\": %s,\n", errorOrNull(registry.error).c_str());
  fprintf(out, "    \"enumerationError\": %s,\n", errorOrNull(registry.enumerationError).c_str());
  fprintf(out, "    \"installRoot\": %s,\n", jsonString(report.installRoot).c_str());
  fprintf(out, "    \"registered\": [");
  for (size_t i = 0; i < registry.copies.size(); ++i) {
    fprintf(out, "%s\n      ", i == 0 ? "" : ",");
    printRegisteredCopy(out, registry.copies[i], report.facts[i]);
  }
  fprintf(out, "%s],\n    \"holding\": [", registry.copies.empty() ? "" : "\n    ");
  for (size_t i = 0; i < report.holding.size(); ++i) {
    fprintf(out, "%s%s", i == 0 ? "" : ", ", jsonString(report.holding[i]).c_str());
  }
  fprintf(out, "],\n    \"summary\": %s,\n", jsonString(holdingSummary(report)).c_str());
  bool found = report.lookupResult == 0;
  fprintf(out, "    \"lookup\": {\"result\": %s, \"copy\": %s, \"installRoot\": %s}\n  }",
          jsonString(lookupResultText(report.lookupResult)).c_str(),
          found ? jsonString(report.lookupCopy).c_str() : "null",
          found ? jsonString(report.lookupPath).c_str() : "null");
}

}  // namespace

std::string jsonString(const std::string &ansiText) {
  std::string utf8 = utf8FromAnsi(ansiText);
  std::string json = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\b':
        json += "\\b";
        break;
      case '\f':
        json += "\\f";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04X", c);
          json += escaped;
        } else {
          json += (char)c;
        }
    }
  }
  json += "\"";
  return json;
}

void printJsonReport(FILE *out, const QrnInfoReport &report) {
  fprintf(out, "{\n");
  fprintf(out, "  \"tool\": \"qrninfo\",\n");
  fprintf(out, "  \"version\": %s,\n", jsonString(kQrnInfoVersion).c_str());
  fprintf(out, "  \"library\": {\"path\": %s, \"marker\": %s, \"markerValue\": %s},\n",
          jsonString(report.libraryPath).c_str(), jsonBool(report.markerExported),
          report.markerExported ? std::to_string(report.markerValue).c_str() : "null");
  printLevel(out, report);
  if (report.env) {
    fprintf(out, ",\n  \"environment\": {\n");
    printEnvChange(out, report.path, false);
    printEnvChange(out, report.classPath, true);
    fprintf(out, "  }");
  }
  if (report.copies.requested) {
    fprintf(out, ",\n");
    printCopiesReport(out, report.copies);
  }
  if (report.trace.requested) {
    fprintf(out, ",\n");
    printTraceReport(out, report.trace);
  }
  fprintf(out, "\n}\n");
}
