// sqleGetLevelInfo with any caller version and any bytes in the record before the call:
// afterwards the record is exactly the product's level record, every byte of it.
//
// Input: the caller version (8 bytes, little-endian), then the record's earlier bytes.
#include "fuzz_support.h"
#include "level/level.h"

namespace {

LevelInfo expectedRecord() {
  // Built field by field from the published constants, not from the code under test.
  LevelInfo e;
  memset(&e, 0, sizeof e);
  e.ui64Header = 64;
  memcpy(e.szLevelCode, "08050107", 8);
  memcpy(e.szLevelText, "QRN v9.7.400.501", 16);
  memcpy(e.szBuildId, "s110330", 7);
  memcpy(e.szIPNumber, "IP23238", 7);
  e.ui64Number = 4;
  e.szNumber[0] = '4';
  e.ui64BuildDate = 20110330;
  e.ulReserved = 0;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  uint64_t callerVersion = in.u64();
  // The record in a block of its own size, so a write past its 152 bytes is an overrun.
  unsigned char *record = new unsigned char[sizeof(LevelInfo)];
  for (size_t i = 0; i < sizeof(LevelInfo); ++i) record[i] = in.byte();

  uint32_t rc = sqleGetLevelInfo(callerVersion, (LevelInfo *)record);

  static const LevelInfo expected = expectedRecord();
  FUZZ_CHECK(rc == 0, "rc 0x%X", rc);
  for (size_t i = 0; i < sizeof(LevelInfo); ++i) {
    FUZZ_CHECK(record[i] == ((const unsigned char *)&expected)[i],
               "version 0x%llx: byte %zu is 0x%02X, expected 0x%02X",
               (unsigned long long)callerVersion, i, record[i],
               ((const unsigned char *)&expected)[i]);
  }
  delete[] record;
  FUZZ_CHECK(strcmp(sqleGetBuildId(), "s110330") == 0, "build id \"%s\"", sqleGetBuildId());
  return 0;
}
