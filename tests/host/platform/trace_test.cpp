// The library's trace helpers: when the switch says on, and what each record passes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "platform/oss_interface.h"
#include "platform/trace.h"
#include "trace_reader.h"

namespace {

// Drives the sqloTrace helpers and checks, through the records that reach the trace service, when
// they record and what they pass on. The switch is reached through the global g_pGTCB: a test
// either aims it at block_ and sets the words itself, or lets traceStart(true) turn tracing on.
// Each fixture test starts with tracing off, and the expected counts rely on no records being left
// from an earlier test.
class TraceTest : public ::testing::Test {
 protected:
  // A control block of the test's own, four 32-bit words; only the second is the switch.
  alignas(8) uint32_t block_[4] = {0, 0, 0, 0};
  void SetUp() override { traceStart(false); }
  void TearDown() override { traceStart(false); }
  // The global then points into this fixture object, which is destroyed after the test, so nothing
  // may trace through that pointer later.
  void useOwnBlock() { g_pGTCB = block_; }
};

// The words are copied over block_ in every row, even where g_pGTCB stays null.
struct SwitchCase {
  const char *name;
  bool block;  // false: g_pGTCB is null
  uint32_t words[4];
  bool on;
};

void PrintTo(const SwitchCase &c, std::ostream *os) { *os << c.name; }

class TraceSwitchTest : public TraceTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(TraceSwitchTest, OnlyTheWordAtOffsetFourCounts) {
  const SwitchCase &c = GetParam();
  memcpy(block_, c.words, sizeof block_);
  if (c.block) {
    useOwnBlock();
  } else {
    g_pGTCB = nullptr;
  }

  EXPECT_EQ(sqloTraceOn() != 0, c.on);
  sqloTraceEntry(PROBE_DllMain);
  uint32_t value = 7;
  sqloTraceData(PROBE_DllMain, 60, &value, sizeof value);
  sqloTraceExit(PROBE_DllMain, 1);
  // One entry, one data record and one exit: all three are stored or none.
  EXPECT_EQ(ossTraceCount(), c.on ? 3u : 0u);
}

// NoBlock sets the switch word, so only the null pointer can keep tracing off. WordZeroOthersSet
// fills the neighbours to catch a read at the wrong offset. OnlyHighByte fails if just the low
// byte of the word is tested, since 0x01000000 has a low byte of 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, TraceSwitchTest,
    ::testing::Values(SwitchCase{"NoBlock", false, {0, 1, 0, 0}, false},
                      SwitchCase{"WordZeroOthersSet", true, {0xFFFFFFFF, 0, 0xFFFFFFFF, 1}, false},
                      SwitchCase{"WordOne", true, {0, 1, 0, 0}, true},
                      SwitchCase{"OnlyLowByte", true, {0, 0x00000001, 0, 0}, true},
                      SwitchCase{"OnlyHighByte", true, {0, 0x01000000, 0, 0}, true},
                      SwitchCase{"AllBits", true, {0, 0xFFFFFFFF, 0, 0}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TraceTest, SwitchIsReadBeforeEveryRecord) {
  useOwnBlock();
  // Off at the entry, on at the exit: the exit is recorded alone.
  sqloTraceEntry(PROBE_DllMain);
  block_[1] = 1;
  sqloTraceExit(PROBE_DllMain, 1);
  sqloTraceEntry(PROBE_sqloAddThisToPATH);
  // Off between an entry and its exit: the data record is lost, the exit below is still recorded.
  block_[1] = 0;
  uint8_t flag = 1;
  sqloTraceData(PROBE_sqloAddThisToPATH, 70, &flag, 1);
  block_[1] = 1;
  // The word is set back to 1 first, so the null pointer alone suppresses the text record.
  g_pGTCB = nullptr;
  sqloTraceText(PROBE_sqloAddThisToPATH, 71, "x");
  useOwnBlock();
  sqloTraceExit(PROBE_sqloAddThisToPATH, 0);

  EXPECT_EQ(traceSummary(), (std::vector<std::string>{"DllMain exit 1", "sqloAddThisToPATH entry",
                                                      "sqloAddThisToPATH exit 0"}));
}

TEST_F(TraceTest, EntryAndExitRecords) {
  traceStart(true);
  sqloTraceEntry(PROBE_sqloGetClassPathEntries);
  sqloTraceExit(PROBE_sqloGetClassPathEntries, 0xFFFFFFFF800F00C2ull);

  std::vector<OssTraceRecord> records = traceRecords();
  // Stops the test here if a record is missing, since the lines below index both.
  ASSERT_EQ(records.size(), 2u);
  const uint64_t threadId = ossThreadID();
  EXPECT_EQ(records[0].kind, (uint32_t)OSS_TRACE_ENTRY);
  // The probe is written as a number, so a changed PROBE constant fails here instead of passing
  // unnoticed.
  EXPECT_EQ(records[0].probe, 0x1878051Bu);
  EXPECT_EQ(records[0].threadId, threadId);
  EXPECT_EQ(records[0].reserved, 0u);
  EXPECT_EQ(records[0].form, 1000000u);
  EXPECT_EQ(records[1].kind, (uint32_t)OSS_TRACE_EXIT);
  EXPECT_EQ(records[1].probe, 0x1878051Bu);
  EXPECT_EQ(records[1].threadId, threadId);
  EXPECT_EQ(records[1].reserved, 0u);
  EXPECT_EQ(records[1].exitValue, 0xFFFFFFFF800F00C2ull);
  EXPECT_EQ(sqloTraceThreadID(), threadId);
}

TEST_F(TraceTest, DataRecordsCarryEachDatumInOrder) {
  traceStart(true);
  const uint32_t code = 0x800F00FC;
  const uint8_t flag = 1;
  const char text[] = "D:\\inst";
  sqloTraceData(PROBE_sqloCopyInstallRoot, 10, &code, sizeof code);
  sqloTraceData2(PROBE_sqloCopyInstallRoot, 20, &flag, 1, text, 7);
  // Size 3 takes just "D:\" from the text: the size given decides what is recorded, not the
  // terminator.
  sqloTraceData3(PROBE_sqloCopyInstallRoot, 30, text, 3, &code, sizeof code, &flag, 1);
  sqloTraceText(PROBE_sqloCopyInstallRoot, 40, text);

  std::vector<OssTraceRecord> records = traceRecords();
  ASSERT_EQ(records.size(), 4u);
  const uint32_t points[] = {10, 20, 30, 40};
  const uint64_t counts[] = {1, 2, 3, 1};
  // Point, probe, thread and form are common to all four calls; the count tells how many entries
  // of data are filled, so only those are looked at.
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(points[i]);
    EXPECT_EQ(records[i].kind, (uint32_t)OSS_TRACE_VAR);
    EXPECT_EQ(records[i].probe, 0x187804DAu);
    EXPECT_EQ(records[i].threadId, (uint64_t)ossThreadID());
    EXPECT_EQ(records[i].point, points[i]);
    EXPECT_EQ(records[i].form, 3u);
    EXPECT_EQ(records[i].count, counts[i]);
    for (uint64_t d = 0; d < counts[i]; ++d) EXPECT_EQ(records[i].data[d].flags, 0u);
  }
  EXPECT_EQ(records[0].data[0].size, 4u);
  EXPECT_EQ(datumNumber(records[0], 0), 0x800F00FCu);
  EXPECT_EQ(records[1].data[0].size, 1u);
  EXPECT_EQ(datumNumber(records[1], 0), 1u);
  EXPECT_EQ(records[1].data[1].size, 7u);
  EXPECT_EQ(datumBytes(records[1], 1), "D:\\inst");
  EXPECT_EQ(datumBytes(records[2], 0), "D:\\");
  EXPECT_EQ(datumNumber(records[2], 1), 0x800F00FCu);
  EXPECT_EQ(datumNumber(records[2], 2), 1u);
  // A text is recorded at its length, without the terminator.
  EXPECT_EQ(records[3].data[0].size, 7u);
  EXPECT_EQ(datumBytes(records[3], 0), "D:\\inst");
}

// Bit 31 decides: 0x800F00C2 has it set, so as a code its upper half becomes FFFFFFFF, while as a
// flag the upper half stays zero. 0x070F00B8 has it clear and comes out the same both ways.
TEST(TraceExitValueTest, CodesSignExtendedFlagsZeroExtended) {
  struct Case {
    uint32_t value;
    uint64_t asCode;
    uint64_t asFlag;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 1, 1},
      {0x800F00C2, 0xFFFFFFFF800F00C2ull, 0x800F00C2},
      {0x870F0150, 0xFFFFFFFF870F0150ull, 0x870F0150},
      {0x070F00B8, 0x070F00B8, 0x070F00B8},
      {0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(sqloExitOfCode(c.value), c.asCode);
    EXPECT_EQ(sqloExitOfFlag(c.value), c.asFlag);
  }
}

}  // namespace
