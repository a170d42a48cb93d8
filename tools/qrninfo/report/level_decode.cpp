#include "report/level_decode.h"

#include <string.h>

#include "text/output.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

LevelText fieldText(const char *field, size_t size) {
  LevelText text;
  size_t length = 0;
  while (length < size && field[length] != '\0') ++length;
  text.text = utf8FromAnsi(std::string(field, length));
  text.terminated = length < size;
  return text;
}

bool isLeapYear(uint64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::string printable(const LevelText &field) {
  std::string out = visibleText(field.text);
  if (!field.terminated) out += "  (not terminated in its field)";
  return out;
}

}  // namespace

std::string formatBuildDate(uint64_t yyyymmdd) {
  uint64_t year = yyyymmdd / 10000;
  uint64_t month = yyyymmdd / 100 % 100;
  uint64_t day = yyyymmdd % 100;
  static const uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return std::string();
  uint64_t lastDay = kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
  if (day > lastDay) return std::string();
  char text[16];
  snprintf(text, sizeof text, "%04u-%02u-%02u", (unsigned)year, (unsigned)month, (unsigned)day);
  return text;
}

LevelFacts decodeLevel(const LevelInfo &record, uint32_t result) {
  LevelFacts facts;
  facts.result = result;
  facts.header = record.ui64Header;
  facts.levelCode = fieldText(record.szLevelCode, sizeof record.szLevelCode);
  facts.levelText = fieldText(record.szLevelText, sizeof record.szLevelText);
  facts.buildId = fieldText(record.szBuildId, sizeof record.szBuildId);
  facts.ipText = fieldText(record.szIPNumber, sizeof record.szIPNumber);
  facts.number = record.ui64Number;
  facts.numberText = fieldText(record.szNumber, sizeof record.szNumber);
  facts.buildDate = record.ui64BuildDate;
  facts.buildDateText = formatBuildDate(record.ui64BuildDate);
  facts.reserved = record.ulReserved;
  memcpy(facts.bytes, &record, sizeof facts.bytes);
  return facts;
}

void printHexDump(std::string *out, const unsigned char *bytes, size_t size, const char *indent) {
  for (size_t offset = 0; offset < size; offset += 16) {
    appendf(out, "%s%04X ", indent, (unsigned)offset);
    for (size_t i = offset; i < offset + 16; ++i) {
      if (i % 8 == 0) out->push_back(' ');
      if (i < size) {
        appendf(out, "%02X ", bytes[i]);
      } else {
        out->append("   ");
      }
    }
    out->push_back(' ');
    for (size_t i = offset; i < offset + 16 && i < size; ++i) {
      out->push_back(bytes[i] >= 0x20 && bytes[i] < 0x7F ? (char)bytes[i] : '.');
    }
    out->push_back('\n');
  }
}

void printLevel(std::string *out, const LevelFacts &facts, bool raw) {
  appendf(out, "Level\n");
  appendf(out, "  level text        %s\n", printable(facts.levelText).c_str());
  appendf(out, "  level code        %s\n", printable(facts.levelCode).c_str());
  appendf(out, "  build identifier  %s\n", printable(facts.buildId).c_str());
  appendf(out, "  IP text           %s\n", printable(facts.ipText).c_str());
  if (facts.buildDateText.empty()) {
    appendf(out, "  build date        %llu (not a date)\n", (unsigned long long)facts.buildDate);
  } else {
    appendf(out, "  build date        %s\n", facts.buildDateText.c_str());
  }
  appendf(out, "  number            %llu\n", (unsigned long long)facts.number);
  if (raw) {
    appendf(out, "  record (%u bytes)\n", (unsigned)sizeof facts.bytes);
    printHexDump(out, facts.bytes, sizeof facts.bytes, "    ");
  }
}
