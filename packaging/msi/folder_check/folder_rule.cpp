#include "folder_rule.h"

namespace qrn::msi {
namespace {

bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Characters no Windows file name holds, control characters included.
bool isForbidden(wchar_t c) {
  return c < 0x20 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' ||
         c == L'*';
}

// The folder names after the drive or the share, one trailing separator allowed.
const char *namesFault(std::wstring_view rest, size_t minimumNames) {
  if (!rest.empty() && rest.front() == L'\\') {
    return "name";  // C:\\ or \\\server: an empty name before the first
  }
  if (!rest.empty() && rest.back() == L'\\') {
    rest.remove_suffix(1);
  }
  if (rest.empty() && minimumNames == 0) {
    return nullptr;
  }
  size_t names = 0;
  for (bool more = true; more;) {
    size_t end = rest.find(L'\\');
    more = end != std::wstring_view::npos;
    std::wstring_view name = rest.substr(0, end);
    if (name.empty()) {
      return "name";
    }
    if (name == L"." || name == L"..") {
      return "dots";
    }
    for (wchar_t c : name) {
      if (isForbidden(c)) {
        return "name";
      }
    }
    if (name.back() == L'.' || name.back() == L' ') {
      return "trailing";
    }
    ++names;
    if (more) {
      rest.remove_prefix(end + 1);
    }
  }
  return names < minimumNames ? "relative" : nullptr;
}

}  // namespace

const char *installFolderFault(std::wstring_view folder, Representable representable) {
  if (folder.empty()) {
    return nullptr;
  }
  if (folder.find(L'/') != std::wstring_view::npos) {
    return "slash";
  }
  if (!representable(folder)) {
    return "codepage";
  }
  if (folder.size() >= 2 && isDriveLetter(folder[0]) && folder[1] == L':') {
    if (folder.size() == 2) {
      return nullptr;  // the drive's root: its own launch condition says why not
    }
    if (folder[2] != L'\\') {
      return "relative";  // C:QRN is relative to drive C's current folder
    }
    return namesFault(folder.substr(3), 0);
  }
  if (folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\') {
    // \\server\share, then the folder names; \\?\ and \\.\ fail on the names "?" and ".".
    return namesFault(folder.substr(2), 2);
  }
  return "relative";
}

}  // namespace qrn::msi
