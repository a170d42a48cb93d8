/*
 * Turns a stored list value into its entries: storedEntriesOf cuts the text, has splitList part it
 * at each ";" and, if asked, passes each entry through expandVariables. Splitting comes before
 * expansion, so a ";" inside a variable's value stays within its entry and does not make two.
 */
#include "report/variable_expansion.h"

std::wstring expandVariables(const std::wstring &text, const VariableLookup &lookup) {
  std::wstring out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find(L'%', at);
    if (open == std::wstring::npos) break;
    size_t close = text.find(L'%', open + 1);
    if (close == std::wstring::npos) break;
    out.append(text, at, open - at);
    std::wstring value;
    std::wstring name = text.substr(open + 1, close - open - 1);
    if (!name.empty() && lookup(name, &value)) {
      out += value;
    } else {
      // The closing % is used up with its name and cannot open the next one: with only B set,
      // "%A%B%" stays whole.
      out.append(text, open, close + 1 - open);
    }
    at = close + 1;
  }
  out.append(text, at, std::wstring::npos);
  return out;
}

std::vector<std::wstring> splitList(const std::wstring &value) {
  std::vector<std::wstring> entries;
  size_t start = 0;
  while (start < value.size()) {
    size_t end = value.find(L';', start);
    if (end == std::wstring::npos) end = value.size();
    entries.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::vector<std::wstring> storedEntriesOf(const std::wstring &stored, bool expand,
                                          const VariableLookup &lookup) {
  // Without a NUL, find gives npos and substr takes the whole text.
  std::wstring text = stored.substr(0, stored.find(L'\0'));
  std::vector<std::wstring> entries = splitList(text);
  if (expand) {
    for (std::wstring &entry : entries) entry = expandVariables(entry, lookup);
  }
  return entries;
}
