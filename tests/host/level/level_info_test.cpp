#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "level/level.h"
#include "result_codes.h"
#include "trace_reader.h"
#include "worked_level_info.h"

namespace {

// The record with bytes behind it, so that a write past its 152 bytes shows.
struct GuardedRecord {
  LevelInfo record;
  unsigned char tail[16];
};
static_assert(offsetof(GuardedRecord, tail) == WORKED_LEVEL_INFO_SIZE, "tail follows record");

// The offsets where the record differs from the worked result, for the failure message.
std::string differences(const LevelInfo &record) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(&record);
  std::string out;
  for (size_t i = 0; i < WORKED_LEVEL_INFO_SIZE; ++i) {
    if (p[i] != kWorkedLevelInfo[i]) {
      char one[40];
      snprintf(one, sizeof one, " [%zu] 0x%02X not 0x%02X", i, p[i], kWorkedLevelInfo[i]);
      out += one;
    }
  }
  return out;
}

class LevelInfoVersionTest : public ::testing::TestWithParam<uint64_t> {};

// Every caller version gets the same record, whatever was in it before.
TEST_P(LevelInfoVersionTest, FillsTheWorkedResult) {
  GuardedRecord guarded;
  memset(&guarded, 0xFF, sizeof guarded);

  EXPECT_EQ(sqleGetLevelInfo(GetParam(), &guarded.record), (uint32_t)RC_OK);

  EXPECT_EQ(memcmp(&guarded.record, kWorkedLevelInfo, WORKED_LEVEL_INFO_SIZE), 0)
      << "differs at" << differences(guarded.record);
  for (size_t i = 0; i < sizeof guarded.tail; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(guarded.tail[i], 0xFF) << "written past the record";
  }
}

INSTANTIATE_TEST_SUITE_P(CallerVersions, LevelInfoVersionTest,
                         ::testing::Values(uint64_t{0}, uint64_t{0x0900FFFF}, uint64_t{0x09010000},
                                           UINT64_MAX));

TEST(LevelInfoTest, NullRecordIsRefused) {
  EXPECT_EQ(sqleGetLevelInfo(0x09010000, nullptr), 0x800F00FCu);  // RC_NULL_ARGUMENT
}

// The level export is not a traced routine, and it leaves the marker alone.
TEST(LevelInfoTest, RecordsNoTraceAndLeavesTheMarker) {
  traceStart(true);
  LevelInfo record;
  EXPECT_EQ(sqleGetLevelInfo(0x09010000, &record), (uint32_t)RC_OK);
  EXPECT_EQ(sqleGetLevelInfo(0x09010000, nullptr), (uint32_t)RC_NULL_ARGUMENT);
  EXPECT_EQ(traceRecords().size(), 0u);
  EXPECT_EQ(sqlzThisIsAQRNLibrary, 0);
}

TEST(BuildIdTest, SameConstantTextAsTheRecord) {
  const char *first = sqleGetBuildId();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(sqleGetBuildId(), first);

  LevelInfo record;
  memset(&record, 0xFF, sizeof record);
  ASSERT_EQ(sqleGetLevelInfo(0, &record), (uint32_t)RC_OK);
  EXPECT_STREQ(first, record.szBuildId);
  EXPECT_STREQ(first, "s110330");
  // The record is the caller's: changing it does not reach the library's text.
  record.szBuildId[0] = 'X';
  EXPECT_STREQ(sqleGetBuildId(), "s110330");
}

}  // namespace
