// qrninfo's reading of a stored Path or CLASSPATH over any text and variables: a text without
// % is its own expansion, and so is any text where no variable is set; where no value holds
// a %, expanding twice gives what expanding once does; a stored value's entries are the
// split of its text up to the first NUL, each expanded where the value asks for it; and the
// split, joined again, is that text.
//
// Input: a byte (bit 0: REG_EXPAND_SZ; bits 1-2: how many variables), then texts separated
// by NUL bytes (Latin-1): NAME=VALUE for each variable, then the stored value, whose own
// NULs are written as 0x01.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <wctype.h>

#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "report/variable_expansion.h"

namespace {

std::wstring upper(const std::wstring &text) {
  std::wstring out = text;
  for (wchar_t &c : out) c = (wchar_t)towupper((wint_t)c);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  bool expand = (data[0] & 1) != 0;
  size_t variables = (data[0] >> 1) & 3;
  std::vector<std::wstring> texts(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      texts.emplace_back();
    } else {
      texts.back() += data[i] == 1 ? L'\0' : (wchar_t)data[i];
    }
  }
  // Names compare without regard to case, as Windows compares them.
  std::map<std::wstring, std::wstring> set;
  bool percentInValues = false;
  for (size_t i = 0; i < variables && i + 1 < texts.size(); ++i) {
    size_t equals = texts[i].find(L'=');
    if (equals == std::wstring::npos || equals == 0) continue;
    std::wstring value = texts[i].substr(equals + 1);
    percentInValues = percentInValues || value.find(L'%') != std::wstring::npos;
    set[upper(texts[i].substr(0, equals))] = value;
  }
  const std::wstring &stored = texts.back();
  VariableLookup lookup = [&](const std::wstring &name, std::wstring *pValue) {
    auto found = set.find(upper(name));
    if (found == set.end()) return false;
    *pValue = found->second;
    return true;
  };
  VariableLookup none = [](const std::wstring &, std::wstring *) { return false; };

  std::wstring once = expandVariables(stored, lookup);
  if (stored.find(L'%') == std::wstring::npos) {
    FUZZ_CHECK(once == stored, "a text without %% changed (%zu characters)", stored.size());
  }
  FUZZ_CHECK(expandVariables(stored, none) == stored, "changed with no variable set");
  if (!percentInValues) {
    FUZZ_CHECK(expandVariables(once, lookup) == once, "expanding twice differs (%zu characters)",
               stored.size());
  }

  std::wstring text = stored.substr(0, stored.find(L'\0'));
  std::vector<std::wstring> split = splitList(text);
  std::wstring joined;
  for (size_t i = 0; i < split.size(); ++i) joined += (i ? L";" : L"") + split[i];
  if (!text.empty() && text.back() == L';') joined += L';';
  FUZZ_CHECK(joined == text, "the split joined is not the text (%zu entries)", split.size());
  std::vector<std::wstring> entries = storedEntriesOf(stored, expand, lookup);
  FUZZ_CHECK(entries.size() == split.size(), "%zu entries, %zu in the split", entries.size(),
             split.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    FUZZ_CHECK(entries[i] == (expand ? expandVariables(split[i], lookup) : split[i]), "entry %zu",
               i);
    FUZZ_CHECK(entries[i].find(L'\0') == std::wstring::npos || expand, "a NUL in entry %zu", i);
  }
  return 0;
}
