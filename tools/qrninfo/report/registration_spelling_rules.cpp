#include "report/registration_spelling_rules.h"

namespace {

void addHow(std::wstring *pHow, const wchar_t *what) {
  *pHow += (pHow->empty() ? L"" : L", ") + std::wstring(what);
}

}  // namespace

Spelling spellingFrom(const std::wstring &value, bool expandSz, const SpellingWorld &world) {
  Spelling spelling;
  std::wstring text = value;
  std::wstring how;
  if (text.find(L'"') != std::wstring::npos) {
    std::wstring bare;
    for (wchar_t c : text) {
      if (c != L'"') bare += c;
    }
    text = bare;
    addHow(&how, L"in quotes");
  }
  if (text.find(L'%') != std::wstring::npos) {
    std::wstring full = world.expand(text);
    if (full != text) {
      text = full;
      addHow(&how, expandSz ? L"with a %variable% (stored as REG_EXPAND_SZ; the library reads it "
                              L"unexpanded)"
                            : L"with a %variable%, which the library does not expand");
    }
  }
  // \\?\ hands a path to the file system as it stands; the library's lookup compares the
  // value as text, prefix and all, with a root that never has it.
  if (text.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    text = L"\\\\" + text.substr(8);
    addHow(&how, L"through \\\\?\\UNC\\, a prefix that the library does not take off");
  } else if (text.compare(0, 4, L"\\\\?\\") == 0) {
    text = text.substr(4);
    addHow(&how, L"through \\\\?\\, a prefix that the library does not take off");
  }
  if (text.find(L'/') != std::wstring::npos) {
    for (wchar_t &c : text) {
      if (c == L'/') c = L'\\';
    }
    addHow(&how, L"with / for \\");
  }
  // A last component of dots alone is "." or "..", not a trailing dot.
  size_t last = text.find_last_of(L'\\');
  std::wstring tail = last == std::wstring::npos ? text : text.substr(last + 1);
  if (tail.find_first_not_of(L'.') != std::wstring::npos) {
    size_t end = text.find_last_not_of(L" .");
    if (end != std::wstring::npos && end + 1 < text.size() && text[end] != L':') {
      text.erase(end + 1);
      addHow(&how, L"with a trailing space or dot");
    }
  }
  size_t lead = text.find_first_not_of(L' ');
  if (lead != std::wstring::npos && lead > 0) {
    text.erase(0, lead);
    addHow(&how, L"with leading spaces");
  }
  std::wstring full = world.longForm(text);
  if (!world.same(full, text)) {
    text = full;
    spelling.shortName = true;
    addHow(&how, L"by its 8.3 name");
  }
  spelling.reading = text;
  if (how.empty() || !world.isFolder(text)) return spelling;
  // A trailing backslash is the installer's own form, but in a typed command it would escape
  // the closing quote.
  if (text.size() > 3 && text.back() == L'\\') text.pop_back();
  spelling.misspelt = true;
  spelling.corrected = text;
  spelling.how = how;
  return spelling;
}
