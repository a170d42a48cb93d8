// The level record read back field by field, for people and for scripts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "qrninstall.h"

// A text field: its bytes up to the terminator, bounded by the field's size.
struct LevelText {
  std::string text;        // UTF-8
  bool terminated = true;  // false: no NUL within the field
};

struct LevelFacts {
  uint32_t result = 0;  // what sqleGetLevelInfo returned
  uint64_t header = 0;
  LevelText levelCode;
  LevelText levelText;
  LevelText buildId;
  LevelText ipText;
  uint64_t number = 0;
  LevelText numberText;
  uint64_t buildDate = 0;
  std::string buildDateText;  // YYYY-MM-DD, or empty when the number is not such a date
  uint32_t reserved = 0;
  unsigned char bytes[sizeof(LevelInfo)] = {};
};

LevelFacts decodeLevel(const LevelInfo &record, uint32_t result);

// YYYYMMDD as YYYY-MM-DD; empty when the number is no calendar date.
std::string formatBuildDate(uint64_t yyyymmdd);

// 16 bytes a line: offset, hex, and the printable characters.
void printHexDump(std::string *out, const unsigned char *bytes, size_t size, const char *indent);

void printLevel(std::string *out, const LevelFacts &facts, bool raw);
