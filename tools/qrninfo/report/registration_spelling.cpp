#include "report/registration_spelling.h"

#include <vector>

#include "report/env_diff.h"
#include "report/library.h"
#include "text/wide_compare.h"

namespace {

// The long form, asked only of a path shorter than MAX_PATH: the call's buffers are that long
// (one system's overflows near 1,100 characters). A longer path is taken as it stands.
//
// A name that the system made short holds "~" (QRN_~A4C, PROGRA~1); a path without one is no
// other folder's 8.3 name, and asking would cost a walk of each folder on the way, which in a
// folder of many copies is what the whole check takes.
std::wstring withLongNames(const std::wstring &path) {
  if (path.size() >= MAX_PATH || path.find(L'~') == std::wstring::npos) return path;
  std::vector<wchar_t> out(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetLongPathNameW(path.c_str(), out.data(), (DWORD)out.size());
    if (n == 0) return path;
    if (n < out.size()) return std::wstring(out.data(), n);
    out.resize((size_t)n + 1);
  }
}

}  // namespace

Spelling spellingOf(const std::wstring &value, DWORD type) {
  SpellingWorld world;
  world.expand = expandedInProcess;
  world.longForm = withLongNames;
  world.isFolder = isFolder;
  world.same = sameText;
  return spellingFrom(value, type == REG_EXPAND_SZ, world);
}
