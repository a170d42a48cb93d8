#include "level_decode.h"

#include <string.h>

#include "visible_text.h"

namespace {

LevelText fieldText(const char *field, size_t size) {
  LevelText text;
  size_t length = 0;
  while (length < size && field[length] != '\0') ++length;
  text.text.assign(field, length);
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

// Splits the digits by division: 20240229 gives 2024, 2 and 29, and the leap year allows the 29th.
// 20230229 fails that test and gives an empty string, which callers take as not a date.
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
  // The size is that of the destination, so bytes must not be larger than LevelInfo.
  memcpy(facts.bytes, &record, sizeof facts.bytes);
  return facts;
}

void printHexDump(FILE *out, const unsigned char *bytes, size_t size, const char *indent) {
  for (size_t offset = 0; offset < size; offset += 16) {
    fprintf(out, "%s%04X ", indent, (unsigned)offset);
    for (size_t i = offset; i < offset + 16; ++i) {
      if (i % 8 == 0) fputc(' ', out);
      if (i < size) {
        fprintf(out, "%02X ", bytes[i]);
      } else {
        fputs("   ", out);
      }
    }
    fputc(' ', out);
    for (size_t i = offset; i < offset + 16 && i < size; ++i) {
      fputc(bytes[i] >= 0x20 && bytes[i] < 0x7F ? bytes[i] : '.', out);
    }
    fputc('\n', out);
  }
}

void printLevel(FILE *out, const LevelFacts &facts, bool raw) {
  fprintf(out, "Level\n");
  fprintf(out, "  level text        %s\n", printable(facts.levelText).c_str());
  fprintf(out, "  level code        %s\n", printable(facts.levelCode).c_str());
  fprintf(out, "  build identifier  %s\n", printable(facts.buildId).c_str());
  fprintf(out, "  IP text           %s\n", printable(facts.ipText).c_str());
  if (facts.buildDateText.empty()) {
    fprintf(out, "  build date        %llu (not a date)\n", (unsigned long long)facts.buildDate);
  } else {
    fprintf(out, "  build date        %s\n", facts.buildDateText.c_str());
  }
  fprintf(out, "  number            %llu\n", (unsigned long long)facts.number);
  if (raw) {
    fprintf(out, "  record (%u bytes)\n", (unsigned)sizeof facts.bytes);
    printHexDump(out, facts.bytes, sizeof facts.bytes, "    ");
  }
}
