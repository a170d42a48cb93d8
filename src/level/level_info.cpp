// sqleGetLevelInfo: the product's level in the 152-byte LevelInfo record.
#include "level/level.h"

#include <string.h>

#include "platform/oss_interface.h"
#include "result_codes.h"

namespace {

// Build constants.
const char kLevelIdentifier[] = "SQL09074";  // SQL, then version, release, modification
const char kLevelText[] = "QRN v9.7.400.501";
const char kBuildId[] = "s110330";
const char kIPText[] = "IP23238";
const uint64_t kNumber = 4;
const uint64_t kBuildDate = 20110330;  // YYYYMMDD
const uint64_t kHeader = 64;
const uint64_t kReservedFromVersion = 0x09010000;
const char kUpperHexDigits[] = "0123456789ABCDEF";

// One upper-case hexadecimal digit of the level identifier.
uint8_t hexDigit(char c) {
  if (c >= '0' && c <= '9') return (uint8_t)(c - '0');
  if (c >= 'A' && c <= 'F') return (uint8_t)(c - 'A' + 10);
  return 0;
}

uint8_t hexPair(const char *p) { return (uint8_t)(hexDigit(p[0]) << 4 | hexDigit(p[1])); }

// strncpy pads the field with NULs; the last byte is cleared so that a text too long for
// the field is cut rather than left unterminated.
void copyField(char *pField, size_t size, const char *psz) {
  strncpy(pField, psz, size);
  pField[size - 1] = '\0';
}

}  // namespace

extern "C" {

QRNINSTALL_API int32_t sqlzThisIsAQRNLibrary = 0;

const char *sqleGetBuildId(void) { return kBuildId; }

QRNINSTALL_API uint32_t QRNINSTALL_CALL sqleGetLevelInfo(uint64_t callerVersion,
                                                         LevelInfo *pLevelInfo) {
  // Callers are expected to pass a record; a null one is refused rather than written.
  if (pLevelInfo == nullptr) return RC_NULL_ARGUMENT;
  memset(pLevelInfo, 0, sizeof *pLevelInfo);

  // The level code is worked out from the level identifier at every call.
  uint8_t version = hexPair(&kLevelIdentifier[3]);
  uint8_t release = hexPair(&kLevelIdentifier[5]);
  uint8_t modification = hexDigit(kLevelIdentifier[7]);

  pLevelInfo->ui64Header = kHeader;
  uint32_t levelCode = ((uint32_t)(release + 1) << 24) | ((uint32_t)(modification + 1) << 16) |
                       (((uint32_t)version - 2) | 0x100);
  // As "%08X" prints it: eight upper-case digits with leading zeros, then the terminator.
  // Written directly, since a formatted print costs more than all the rest of the record.
  for (int i = 0; i < 8; ++i) {
    pLevelInfo->szLevelCode[i] = kUpperHexDigits[(levelCode >> (28 - 4 * i)) & 0xF];
  }
  pLevelInfo->szLevelCode[8] = '\0';
  pLevelInfo->szLevelCode[sizeof pLevelInfo->szLevelCode - 1] = '\0';

  copyField(pLevelInfo->szLevelText, sizeof pLevelInfo->szLevelText, kLevelText);
  copyField(pLevelInfo->szIPNumber, sizeof pLevelInfo->szIPNumber, kIPText);
  copyField(pLevelInfo->szBuildId, sizeof pLevelInfo->szBuildId, kBuildId);

  pLevelInfo->ui64Number = kNumber;
  // "%d%c" with the character 0 adds one more NUL after the digits.
  ossSnprintf(pLevelInfo->szNumber, sizeof pLevelInfo->szNumber, "%d%c", (int)kNumber, 0);

  pLevelInfo->ui64BuildDate = kBuildDate;
  // Callers from version 9.1 on read the field as defined; the fill has already made it 0.
  if (callerVersion >= kReservedFromVersion) pLevelInfo->ulReserved = 0;
  return RC_OK;
}

}  // extern "C"
