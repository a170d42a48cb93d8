// qrninfo's reading of a registered "QRN Path Name" as a folder's name, over any value and a
// made-up machine (its folders, its 8.3 names, its variables): a spelling called wrong names
// an existing folder, says how, and holds none of what it took off (quotes, /, \\?\, leading
// spaces, trailing spaces and dots); a value that is a folder's own name as it stands is no
// misspelling.
//
// Input: a byte (bit 0: REG_EXPAND_SZ), then texts separated by NUL bytes (Latin-1): the
// value, then the machine's folders; a folder written SHORT>LONG is an 8.3 name SHORT for
// the folder LONG, one written NAME=VALUE a variable.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <wctype.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "report/registration_spelling_rules.h"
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
  bool expandSz = (data[0] & 1) != 0;
  std::vector<std::wstring> texts(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      texts.emplace_back();
    } else {
      texts.back() += (wchar_t)data[i];
    }
  }
  const std::wstring value = texts[0];
  std::set<std::wstring> folders;  // upper case: names compare so
  std::map<std::wstring, std::wstring> shortNames;
  std::map<std::wstring, std::wstring> variables;
  for (size_t i = 1; i < texts.size(); ++i) {
    size_t arrow = texts[i].find(L'>');
    size_t equals = texts[i].find(L'=');
    if (equals != std::wstring::npos && equals > 0) {
      variables[upper(texts[i].substr(0, equals))] = texts[i].substr(equals + 1);
      continue;
    }
    // Windows takes no quote or / in a folder's name.
    std::wstring folder = arrow != std::wstring::npos ? texts[i].substr(arrow + 1) : texts[i];
    if (folder.find_first_of(L"\"/") != std::wstring::npos) continue;
    folders.insert(upper(folder));
    if (arrow != std::wstring::npos) shortNames[upper(texts[i].substr(0, arrow))] = folder;
  }
  SpellingWorld world;
  world.expand = [&](const std::wstring &text) {
    return expandVariables(text, [&](const std::wstring &name, std::wstring *pValue) {
      auto found = variables.find(upper(name));
      if (found == variables.end()) return false;
      *pValue = found->second;
      return true;
    });
  };
  world.longForm = [&](const std::wstring &path) {
    auto found = shortNames.find(upper(path));
    return found == shortNames.end() ? path : found->second;
  };
  world.isFolder = [&](const std::wstring &path) { return folders.count(upper(path)) != 0; };
  world.same = [](const std::wstring &a, const std::wstring &b) { return upper(a) == upper(b); };

  Spelling spelling = spellingFrom(value, expandSz, world);
  if (spelling.misspelt) {
    const std::wstring &c = spelling.corrected;
    FUZZ_CHECK(!spelling.how.empty(), "no words for how");
    // No folder holds a quote or a / in its name: a corrected value that names one has none.
    FUZZ_CHECK(world.isFolder(c) || world.isFolder(c + L"\\"),
               "the corrected value names no folder");
    FUZZ_CHECK(c.find_first_of(L"\"/") == std::wstring::npos, "a quote or a / left");
  } else {
    FUZZ_CHECK(spelling.how.empty() && spelling.corrected.empty(), "words without a misspelling");
  }
  // A folder's own name, with nothing to take off, is read as it stands.
  bool plain = value.find_first_of(L"\"%/") == std::wstring::npos &&
               value.compare(0, 4, L"\\\\?\\") != 0 && !value.empty() && value[0] != L' ' &&
               value.back() != L' ' && value.back() != L'.' &&
               shortNames.find(upper(value)) == shortNames.end();
  if (plain && world.isFolder(value)) {
    FUZZ_CHECK(!spelling.misspelt, "a folder's own name called mis-spelt (%s)",
               spelling.how.empty() ? "" : "how given");
  }
  return 0;
}
