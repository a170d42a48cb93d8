#include "doctor/foreseen_load.h"

namespace {

const size_t kLongestValue = 32766;

}  // namespace

bool beginsWithText(const std::wstring &text, const std::wstring &prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    wchar_t a = text[i];
    wchar_t b = prefix[i];
    if (a >= L'A' && a <= L'Z') a = (wchar_t)(a - L'A' + L'a');
    if (b >= L'A' && b <= L'Z') b = (wchar_t)(b - L'A' + L'a');
    if (a != b) return false;
  }
  return true;
}

ForeseenLoad foreseeLoad(const EnvValue &path, const EnvValue &classPath, const std::wstring &root,
                         bool listBuilt, const std::wstring &list) {
  ForeseenLoad load = {path, classPath};
  // An unset PATH cannot be read, and the load stops there.
  if (!path.set || beginsWithText(path.value, root)) return load;
  std::wstring newPath = root + L"\\BIN;" + root + L"\\FUNCTION;" + path.value;
  if (newPath.size() > kLongestValue) return load;
  load.path.value = newPath;
  if (!listBuilt) return load;
  // An unset CLASSPATH is taken as empty and set; an empty list always matches.
  const std::wstring old = classPath.set ? classPath.value : std::wstring();
  if (beginsWithText(old, list)) return load;
  std::wstring newClassPath = list + old;
  if (newClassPath.size() > kLongestValue) return load;
  load.classPath.set = true;
  load.classPath.value = newClassPath;
  return load;
}
