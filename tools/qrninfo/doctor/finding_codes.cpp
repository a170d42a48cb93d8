#include "doctor/finding_codes.h"

#include <string.h>

#include "text/output.h"

std::vector<FindingCodeTable> findingCodeTables() {
  return {librarySetUpCodes(), searchPathCodes(), registrationCodes(), classPathCodes()};
}

const FindingCodeTable &familyTable(FindingFamily family) {
  static const std::vector<FindingCodeTable> tables = findingCodeTables();
  return tables[family < FAMILY_COUNT ? family : 0];
}

const FindingCode *findingCode(const std::string &code) {
  for (const FindingCodeTable &table : findingCodeTables()) {
    for (size_t i = 0; i < table.count; ++i) {
      if (_stricmp(table.codes[i].code, code.c_str()) == 0) return &table.codes[i];
    }
  }
  return nullptr;
}

void printCodesHelp(std::string *out) {
  appendf(out,
          "What --check finds (w: warning, n: note), by family of checks; qrninfo\n"
          "--explain CODE tells what a code means, why it matters and how to fix it:\n");
  std::string retired;
  for (const FindingCodeTable &table : findingCodeTables()) {
    appendf(out, " %s\n", table.title);
    for (size_t i = 0; i < table.count; ++i) {
      const FindingCode &code = table.codes[i];
      if (code.retired) {
        retired += std::string(retired.empty() ? "" : ", ") + code.code;
        continue;
      }
      std::string help = code.help;
      size_t at = 0;
      bool first = true;
      while (at <= help.size()) {
        size_t end = help.find('\n', at);
        if (end == std::string::npos) end = help.size();
        appendf(out, "  %-26s %s\n", first ? code.code : "", help.substr(at, end - at).c_str());
        first = false;
        at = end + 1;
      }
    }
  }
  if (!retired.empty()) appendf(out, "  (%s is retired: it is no longer given)\n", retired.c_str());
}

namespace {

// A paragraph broken at spaces into lines of at most `width` characters (a longer word
// stands on a line of its own). UTF-8: a character is counted once, whatever its bytes.
void appendWrapped(std::string *out, const std::string &paragraph, size_t width) {
  std::string line;
  size_t lineWidth = 0;
  size_t at = 0;
  while (at < paragraph.size()) {
    size_t end = paragraph.find(' ', at);
    if (end == std::string::npos) end = paragraph.size();
    std::string word = paragraph.substr(at, end - at);
    size_t wordWidth = 0;
    for (unsigned char c : word) wordWidth += (c & 0xC0) != 0x80 ? 1 : 0;
    if (!line.empty() && lineWidth + 1 + wordWidth > width) {
      *out += line + "\n";
      line.clear();
      lineWidth = 0;
    }
    if (!word.empty()) {
      line += (line.empty() ? "" : " ") + word;
      lineWidth += (lineWidth == 0 ? 0 : 1) + wordWidth;
    }
    at = end + 1;
  }
  if (!line.empty()) *out += line + "\n";
}

}  // namespace

void printExplanation(std::string *out, const FindingCode &code) {
  std::string family;
  for (const FindingCodeTable &table : findingCodeTables()) {
    if (&code >= table.codes && &code < table.codes + table.count) family = table.title;
  }
  appendf(out, "%s%s (%s)\n", code.code, code.retired ? ", retired" : "", family.c_str());
  std::string text = code.explanation;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\n\n", at);
    if (end == std::string::npos) end = text.size();
    *out += "\n";
    appendWrapped(out, text.substr(at, end - at), 79);
    at = end + 2;
  }
}
