#include <gtest/gtest.h>
#include <string.h>

#include "envpath/envpath.h"
#include "platform/fake/fake.h"
#include "trace_reader.h"

namespace {

class AddThisToPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeReset();
    memset(g_szClassPathEntries, 0, sizeof g_szClassPathEntries);
    traceStart(true);
  }
};

TEST_F(AddThisToPathTest, PutsBinAndFunctionInFrontOfPath) {
  fakeSetEnv("PATH", "C:\\WINDOWS");
  EXPECT_EQ(sqloAddThisToPATH("D:\\apps\\prod"), 1);
  EXPECT_EQ(fakeGetEnv("PATH"), "D:\\apps\\prod\\BIN;D:\\apps\\prod\\FUNCTION;C:\\WINDOWS");
}

}  // namespace
