// %NAME% in a stored Path as a program gets it: a table of texts over a few variables.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "report/variable_expansion.h"

namespace {

std::wstring wide(const char *text) { return std::wstring(text, text + strlen(text)); }

TEST(VariableExpansion, AsWindowsExpands) {
  const std::map<std::wstring, std::wstring> set = {
      {L"SYSTEMROOT", L"C:\\Windows"}, {L"EMPTY", L""}, {L"PERCENT", L"%SYSTEMROOT%"}};
  VariableLookup lookup = [&](const std::wstring &name, std::wstring *pValue) {
    std::wstring key = name;
    for (wchar_t &c : key) c = (wchar_t)towupper((wint_t)c);
    auto found = set.find(key);
    if (found == set.end()) return false;
    *pValue = found->second;
    return true;
  };
  const struct {
    const char *text;
    const char *expanded;
  } rows[] = {
      {"%SystemRoot%\\system32", "C:\\Windows\\system32"},
      {"C:\\a", "C:\\a"},
      {"%UNSET%\\x", "%UNSET%\\x"},                  // left as it stands
      {"%UNSET%SystemRoot%", "%UNSET%SystemRoot%"},  // read on after the closing %
      {"%%", "%%"},
      {"100%", "100%"},
      {"%SystemRoot", "%SystemRoot"},
      {"a%EMPTY%b", "ab"},
      {"%PERCENT%", "%SYSTEMROOT%"},  // a value is not expanded again
      {"%SystemRoot%%SystemRoot%", "C:\\WindowsC:\\Windows"},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(expandVariables(wide(row.text), lookup), wide(row.expanded)) << row.text;
  }
  std::wstring stored = std::wstring(L"%SystemRoot%;;C:\\b;") + L'\0' + L"C:\\after";
  EXPECT_EQ(storedEntriesOf(stored, true, lookup),
            (std::vector<std::wstring>{L"C:\\Windows", L"", L"C:\\b"}));
  EXPECT_EQ(storedEntriesOf(stored, false, lookup),
            (std::vector<std::wstring>{L"%SystemRoot%", L"", L"C:\\b"}));
}

}  // namespace
