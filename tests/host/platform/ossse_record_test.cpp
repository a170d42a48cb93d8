// The stand-in trace service: what it keeps of each record, and the one-line form that
// trace files (and the Windows tests reading them) rely on.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ossse_test.h"
#include "platform/trace.h"
#include "trace_reader.h"

namespace {

// Feeds records to the trace service through its raw _gtrace calls, or through sqloTraceEntry
// where the switch matters, then reads them back and compares their fields or their formatted
// line. Tracing is on while a test body runs, and the exact counts below need the store to be
// empty when it starts. The raw calls take the thread id as an argument, so expected lines can
// name thread 42.
class OssseRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { traceStart(true); }
  void TearDown() override { traceStart(false); }
};

// The newest record sits at count minus one, so at least one must be stored before this is called.
OssTraceRecord lastRecord() {
  OssTraceRecord record;
  EXPECT_EQ(ossTraceRecordAt(ossTraceCount() - 1, &record), 1);
  return record;
}

std::string lineOf(const OssTraceRecord &record) {
  char line[4096];
  size_t length = ossTraceFormatRecord(&record, line, sizeof line);
  EXPECT_EQ(length, strlen(line));
  return line;
}

// The datum is a std::string because it may hold NUL bytes; a literal with NULs needs its length
// given, or it would end at the first one.
struct LineCase {
  const char *name;
  std::string datum;  // the bytes of one datum
  std::string line;   // behind "tid 42 probe 0x187804DB point 7: "
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class OssseLineTest : public OssseRecordTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(OssseLineTest, OneDatum) {
  const LineCase &c = GetParam();
  _gtraceVar(42, PROBE_sqloAddThisToPATH, 7, 3, 1, (uint64_t)0, (uint64_t)c.datum.size(),
             c.datum.data());

  EXPECT_EQ(lineOf(lastRecord()), std::string("tid 42 probe 0x187804DB point 7: ") + c.line);
}

// One and four bytes print as a little-endian number, so CB 00 00 00 gives 203; four readable
// bytes show their text too. PaddedText is 12 characters and 249 NULs, 261 bytes. LongerThanKept
// prints the full size, 600, but only the 512 bytes kept, and the dots mark the cut.
INSTANTIATE_TEST_SUITE_P(
    Rows, OssseLineTest,
    ::testing::Values(
        LineCase{"FourByteNumber", std::string("\xCB\0\0\0", 4), "(4 bytes) 0x000000CB (203)"},
        LineCase{"OneByteFlag", std::string("\x01", 1), "(1 bytes) 0x01 (1)"},
        LineCase{"PaddedText", "D:\\apps\\prod" + std::string(249, '\0'),
                 "(261 bytes) \"D:\\apps\\prod\" + 249 NUL"},
        LineCase{"Text", "D:\\inst", "(7 bytes) \"D:\\inst\""},
        LineCase{"QuoteInText", "\"D:\\x", "(5 bytes) \"\\\"D:\\x\""},
        LineCase{"NumberThatReadsAsText", "abcd", "(4 bytes) 0x64636261 (1684234849) \"abcd\""},
        LineCase{"Bytes", std::string("\x01\xFF\0", 3), "(3 bytes) hex 01 FF 00"},
        LineCase{"LongerThanKept", std::string(600, 'a'),
                 "(600 bytes) \"" + std::string(512, 'a') + "\" ..."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OssseRecordTest, EntryExitAndSeveralData) {
  uint64_t exitValue = 0xFFFFFFFF800F00C2ull;
  uint32_t code = 5;
  uint8_t flag = 0;
  _gtraceEntry(42, PROBE_DllMain, 0, 1000000);
  _gtraceVar(42, PROBE_DllMain, 90, 3, 2, (uint64_t)0, (uint64_t)4, &code, (uint64_t)0, (uint64_t)1,
             &flag);
  // The exit value goes in by pointer and is printed with all 16 hex digits.
  _gtraceExit(42, PROBE_DllMain, &exitValue, 0);

  std::vector<std::string> lines;
  for (const OssTraceRecord &r : traceRecords()) lines.push_back(lineOf(r));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "tid 42 probe 0x187804DC entry",
                       "tid 42 probe 0x187804DC point 90: (4 bytes) 0x00000005 (5) | (1 bytes) "
                       "0x00 (0)",
                       "tid 42 probe 0x187804DC exit 0xFFFFFFFF800F00C2",
                   }));
}

// A line never runs past the buffer it is given, and is always terminated.
TEST_F(OssseRecordTest, FormattingIsBounded) {
  std::string bytes(512, '\x01');
  _gtraceVar(42, PROBE_DllMain, 60, 3, 3, (uint64_t)0, (uint64_t)512, bytes.data(), (uint64_t)0,
             (uint64_t)512, bytes.data(), (uint64_t)0, (uint64_t)512, bytes.data());
  const OssTraceRecord record = lastRecord();
  const std::string whole = lineOf(record);
  ASSERT_GT(whole.size(), 3000u);

  // The text before the first datum is 34 characters, so size 34 cuts its last one and size 35
  // just fits it with the NUL. Size 1 leaves room for the NUL alone. The 16 extra bytes of 'Z'
  // show any write past the size.
  for (size_t size : {1, 2, 5, 33, 34, 35, 100, 1000, 4000}) {
    SCOPED_TRACE(size);
    std::vector<char> buffer(size + 16, 'Z');
    size_t length = ossTraceFormatRecord(&record, buffer.data(), size);
    EXPECT_LT(length, size);
    EXPECT_EQ(buffer[length], '\0');
    EXPECT_EQ(std::string(buffer.data(), length), whole.substr(0, length));
    EXPECT_EQ(std::string(buffer.data() + size, 16), std::string(16, 'Z'));
  }
}

TEST_F(OssseRecordTest, KeepsDatumPrefixAndWholeSize) {
  std::string bytes(1000, 'q');
  _gtraceVar(42, PROBE_DllMain, 60, 3, 1, (uint64_t)0, (uint64_t)bytes.size(), bytes.data());

  OssTraceRecord record = lastRecord();
  EXPECT_EQ(record.data[0].size, 1000u);
  EXPECT_EQ(record.data[0].kept, (uint32_t)OSS_TRACE_DATUM_BYTES);
  EXPECT_EQ(datumBytes(record, 0), std::string(OSS_TRACE_DATUM_BYTES, 'q'));
}

// The loop number serves as thread id, so the last slot holding MAX - 1 proves that the earliest
// records stay and the three late ones are dropped.
TEST_F(OssseRecordTest, RecordsPastTheStoreAreCountedAsDropped) {
  for (uint32_t i = 0; i < OSS_TRACE_MAX_RECORDS + 3; ++i)
    _gtraceEntry(i, PROBE_DllMain, 0, 1000000);

  EXPECT_EQ(ossTraceCount(), (uint32_t)OSS_TRACE_MAX_RECORDS);
  EXPECT_EQ(ossTraceDropped(), 3u);
  OssTraceRecord record;
  EXPECT_EQ(ossTraceRecordAt(OSS_TRACE_MAX_RECORDS - 1, &record), 1);
  EXPECT_EQ(record.threadId, OSS_TRACE_MAX_RECORDS - 1u);
  EXPECT_EQ(ossTraceRecordAt(OSS_TRACE_MAX_RECORDS, &record), 0);
}

// The second record is still stored and turns the switch off behind it; the third call finds it
// off and stores nothing.
TEST_F(OssseRecordTest, SwitchGoesOffAfterTheGivenRecords) {
  ossTraceSwitchOffAfter(2);
  sqloTraceEntry(PROBE_DllMain);
  EXPECT_NE(sqloTraceOn(), 0);
  sqloTraceEntry(PROBE_DllMain);
  EXPECT_EQ(sqloTraceOn(), 0);
  sqloTraceEntry(PROBE_DllMain);
  EXPECT_EQ(ossTraceCount(), 2u);
}

}  // namespace
