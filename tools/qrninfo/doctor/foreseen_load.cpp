#include "doctor/foreseen_load.h"

namespace {

const size_t kLongestValue = 32766;

wchar_t foldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? (wchar_t)(c - L'A' + L'a') : c; }

bool beginsWithNoCase(const std::wstring &text, const std::wstring &prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (foldAscii(text[i]) != foldAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

ForeseenLoad foreseeLoad(const EnvValue &path, const EnvValue &classPath, const std::wstring &root,
                         bool listBuilt, const std::wstring &list) {
  ForeseenLoad load = {path, classPath};
  // An unset PATH cannot be read, and the load stops there.
  if (!path.set || beginsWithNoCase(path.value, root)) return load;
  std::wstring newPath = root + L"\\BIN;" + root + L"\\FUNCTION;" + path.value;
  if (newPath.size() > kLongestValue) return load;
  load.path.value = newPath;
  if (!listBuilt) return load;
  // An unset CLASSPATH is taken as empty and set; an empty list always matches.
  const std::wstring old = classPath.set ? classPath.value : std::wstring();
  if (beginsWithNoCase(old, list)) return load;
  std::wstring newClassPath = list + old;
  if (newClassPath.size() > kLongestValue) return load;
  load.classPath.set = true;
  load.classPath.value = newClassPath;
  return load;
}
