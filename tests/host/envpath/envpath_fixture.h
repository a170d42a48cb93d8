// Shared by the environment-update and class-path tests: a fresh process for every case,
// and the heap check that every case ends with.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry/entry.h"
#include "envpath/envpath.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "trace_reader.h"

// A value of exactly `length` characters that no install root below is a prefix of.
inline std::string valueOfLength(size_t length, char fill) {
  std::string value = "C:\\";
  value.resize(length, fill);
  return value;
}

inline void resetProcess() {
  fakeReset();
  g_hModule = nullptr;
  memset(g_szInstallPath, 0, sizeof g_szInstallPath);
  memset(g_szClassPathEntries, 0, sizeof g_szClassPathEntries);
  traceStart(true);
}

// What was asked of the local heap, in characters: the values are wide text.
inline std::vector<size_t> localCharactersAsked() {
  std::vector<size_t> characters;
  for (size_t bytes : fakeLocalHeap().sizes) {
    EXPECT_EQ(bytes % sizeof(WCHAR), 0u) << "an allocation of " << bytes << " bytes";
    characters.push_back(bytes / sizeof(WCHAR));
  }
  return characters;
}

// Every allocated buffer released once, nothing else released.
inline void expectHeapsClean() {
  FakeHeapStats local = fakeLocalHeap();
  FakeHeapStats crt = fakeCrtHeap();
  EXPECT_EQ(local.live, 0u);
  EXPECT_EQ(local.badFrees, 0u);
  EXPECT_EQ(local.frees, local.allocs);
  EXPECT_EQ(crt.live, 0u);
  EXPECT_EQ(crt.badFrees, 0u);
  EXPECT_EQ(crt.frees, crt.allocs);
}

class EnvPathTest : public ::testing::Test {
 protected:
  void SetUp() override { resetProcess(); }
  void TearDown() override {
    expectHeapsClean();
    traceStart(false);
  }
};
