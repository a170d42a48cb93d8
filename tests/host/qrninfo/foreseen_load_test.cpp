// What qrninfo foresees of a load it could not make, against what the library's load does
// with the same PATH, CLASSPATH and root on the fake platform: the two must agree, or the
// fix that makes the library loadable brings findings that were not given with it.
#include <gtest/gtest.h>

#include <string>

#include "doctor/foreseen_load.h"
#include "entry/entry.h"
#include "envpath/envpath.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "trace_reader.h"

namespace {

std::wstring wide(const std::u16string &text) { return std::wstring(text.begin(), text.end()); }

std::u16string narrowWide(const std::wstring &text) {
  return std::u16string(text.begin(), text.end());
}

// A value that is null where the variable is not set.
struct Value {
  bool set;
  std::u16string text;
};

Value unset() { return {false, u""}; }
Value of(const std::u16string &text) { return {true, text}; }
Value ofLength(size_t length) {
  std::u16string text = u"C:\\";
  text.resize(length, u'x');
  return {true, text};
}

struct LoadCase {
  const char *name;
  const char *root;  // 8-bit, code page 1252
  bool java;         // the root has a java folder (the list then begins with ".;")
  Value path;
  Value classPath;
};

void PrintTo(const LoadCase &c, std::ostream *os) { *os << c.name; }

EnvValue envValue(const Value &v) {
  EnvValue value;
  value.set = v.set;
  value.value = wide(v.text);
  return value;
}

void setFake(const char *name, const Value &v) {
  if (v.set) fakeSetEnvW(name, v.text);
}

EnvValue readFake(const char *name) {
  EnvValue value;
  value.set = fakeHasEnv(name);
  if (value.set) value.value = wide(fakeGetEnvW(name));
  return value;
}

class ForeseenLoadTest : public ::testing::TestWithParam<LoadCase> {
 protected:
  void SetUp() override {
    fakeReset();
    memset(g_szInstallPath, 0, sizeof g_szInstallPath);
    memset(g_szClassPathEntries, 0, sizeof g_szClassPathEntries);
    traceStart(false);
  }
};

TEST_P(ForeseenLoadTest, AgreesWithTheLoad) {
  const LoadCase &c = GetParam();
  std::string root = c.root;
  if (c.java) fakeAddDirectory((root + "\\java").c_str());
  fakeAddDirectory((root + "\\bin").c_str());
  // The list as qrninfo builds it, before the load has cached one.
  char list[CLASS_PATH_ENTRIES_SIZE] = {0};
  bool listBuilt = sqloGetClassPathEntries(list, root.c_str(), sizeof list) == 0;
  memset(g_szClassPathEntries, 0, sizeof g_szClassPathEntries);
  ForeseenLoad foreseen = foreseeLoad(envValue(c.path), envValue(c.classPath),
                                      wide(fakeWiden(root)), listBuilt, wide(fakeWiden(list)));

  setFake("PATH", c.path);
  setFake("CLASSPATH", c.classPath);
  sqloAddThisToPATH(root.c_str());
  EnvValue path = readFake("PATH");
  EnvValue classPath = readFake("CLASSPATH");
  EXPECT_EQ(foreseen.path.set, path.set);
  EXPECT_EQ(narrowWide(foreseen.path.value), narrowWide(path.value));
  EXPECT_EQ(foreseen.classPath.set, classPath.set);
  EXPECT_EQ(narrowWide(foreseen.classPath.value), narrowWide(classPath.value));
}

// The longest old values that still take the load's entries: the root's two entries are the
// 12-character root twice and 15 characters more; its list is .;D:\apps\prod\bin; (19).
const size_t kPathRoom = 32766 - 2 * 12 - 15;
const size_t kClassPathRoom = 32766 - 19;

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeseenLoadTest,
    ::testing::Values(
        LoadCase{"plain", "D:\\apps\\prod", true, of(u"C:\\WINDOWS"), unset()},
        LoadCase{"no_java", "D:\\apps\\prod", false, of(u"C:\\WINDOWS"), of(u"C:\\x.jar")},
        LoadCase{"path_unset", "D:\\apps\\prod", true, unset(), of(u"C:\\x.jar")},
        LoadCase{"path_empty", "D:\\apps\\prod", true, of(u""), unset()},
        LoadCase{"classpath_empty", "D:\\apps\\prod", true, of(u"C:\\WINDOWS"), of(u"")},
        LoadCase{"own_bin_first", "D:\\apps\\prod", true, of(u"D:\\apps\\prod\\BIN;C:\\WINDOWS"),
                 unset()},
        // The test is of text: another folder whose name begins with the root's counts.
        LoadCase{"root_as_text", "D:\\apps\\prod", true, of(u"d:\\APPS\\PROD2\\bin;C:\\W"),
                 unset()},
        // Only ASCII letters are compared without regard to case.
        LoadCase{"non_ascii_case", "D:\\\xC4rger", true, of(u"d:\\\u00E4rger\\bin"), unset()},
        LoadCase{"classpath_has_list", "D:\\apps\\prod", true, of(u"C:\\WINDOWS"),
                 of(u".;D:\\apps\\prod\\bin;C:\\x.jar")},
        LoadCase{"classpath_has_list_case", "D:\\apps\\prod", true, of(u"C:\\WINDOWS"),
                 of(u".;d:\\APPS\\prod\\BIN;")},
        LoadCase{"path_fits", "D:\\apps\\prod", true, ofLength(kPathRoom), unset()},
        LoadCase{"path_too_long", "D:\\apps\\prod", true, ofLength(kPathRoom + 1), unset()},
        LoadCase{"classpath_too_long", "D:\\apps\\prod", true, of(u"C:\\W"),
                 ofLength(kClassPathRoom + 1)},
        LoadCase{"classpath_fits", "D:\\apps\\prod", true, of(u"C:\\W"), ofLength(32766 - 18)}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

}  // namespace
