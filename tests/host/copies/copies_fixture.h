// What every host test of the installed-copy lookup starts from: a fresh fake platform,
// all globals of the lookup empty as at load, tracing on; and at the end of each test the
// registry must hold no open handle.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "copies/copies.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "result_codes.h"
#include "trace_reader.h"
// Last: it brings in the platform header, which redirects the heap calls.
#include "entry/entry.h"

#define INSTALLED_COPIES "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES"

inline void setRoot(const std::string &root) {
  memset(g_szInstallPath, 0, sizeof g_szInstallPath);
  memcpy(g_szInstallPath, root.data(), root.size());
}

// A copy's sub-key with its path value, stored with its terminator.
inline void registerCopy(const std::string &name, const std::string &path) {
  fakeRegSetText((INSTALLED_COPIES "\\" + name).c_str(), "QRN Path Name", path.c_str());
}

inline unsigned long registryCalls() {
  return fakeCalls(FAKE_REG_OPEN_KEY) + fakeCalls(FAKE_REG_ENUM_KEY) +
         fakeCalls(FAKE_REG_QUERY_VALUE) + fakeCalls(FAKE_REG_QUERY_INFO_KEY);
}

// Every key that was opened was closed once, and only for reading.
inline void expectRegistryClean() {
  FakeRegStats stats = fakeRegistry();
  EXPECT_EQ(stats.open, 0u) << "a registry key was left open";
  EXPECT_EQ(stats.closes, stats.opens);
  EXPECT_EQ(stats.badCloses, 0u) << "a key was closed that was not open";
  EXPECT_TRUE(stats.onlyKeyRead) << "a key was opened with more than KEY_READ";
}

// The exit values that a probe recorded, in order.
inline std::vector<uint64_t> exitValues(uint32_t probe) {
  std::vector<uint64_t> values;
  for (const OssTraceRecord &r : traceRecords()) {
    if (r.kind == OSS_TRACE_EXIT && r.probe == probe) values.push_back(r.exitValue);
  }
  return values;
}

// One datum of every record of a probe and point, as text or as a number.
inline std::vector<std::string> pointTexts(uint32_t probe, uint32_t point, int index = 0) {
  std::vector<std::string> texts;
  for (const OssTraceRecord &r : tracePoints(probe, point)) texts.push_back(datumBytes(r, index));
  return texts;
}

inline std::vector<uint64_t> pointNumbers(uint32_t probe, uint32_t point) {
  std::vector<uint64_t> numbers;
  for (const OssTraceRecord &r : tracePoints(probe, point)) numbers.push_back(datumNumber(r, 0));
  return numbers;
}

// Fills a caller buffer with 'x' so that writes show, and terminates it so that a failed
// check cannot read past it.
template <size_t N>
void fillSentinel(char (&buffer)[N]) {
  memset(buffer, 'x', N - 1);
  buffer[N - 1] = '\0';
}

// Back to a freshly loaded library, for tables that run several cases in one test.
inline void freshProcess(bool tracing = true) {
  fakeReset();
  memset(g_szInstallPath, 0, sizeof g_szInstallPath);
  memset(g_szCopyName, 0, sizeof g_szCopyName);
  memset(g_szGlobalProfileKey, 0, sizeof g_szGlobalProfileKey);
  memset(g_szProfilesKey, 0, sizeof g_szProfilesKey);
  memset(g_szPathAdditions, 0, sizeof g_szPathAdditions);
  traceStart(tracing);
}

class CopiesTest : public ::testing::Test {
 protected:
  void SetUp() override { freshProcess(); }
  void TearDown() override { expectRegistryClean(); }
};
