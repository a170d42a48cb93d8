#include "report/folder_state.h"

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The end of the component that begins at `from` (its separator or the text's end).
size_t componentEnd(const std::wstring &path, size_t from) {
  while (from < path.size() && !isSeparator(path[from])) ++from;
  return from;
}

std::wstring driveRoot(const std::wstring &path, size_t at) {
  if (path.size() < at + 2 || path[at + 1] != L':') return std::wstring();
  wchar_t letter = path[at];
  if (!((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z'))) {
    return std::wstring();
  }
  return path.substr(0, at + 2) + L"\\";
}

// "\\server\share\" from the server's first character on; "" without a share.
std::wstring shareRoot(const std::wstring &path, const std::wstring &lead, size_t server) {
  size_t serverEnd = componentEnd(path, server);
  if (serverEnd == server || serverEnd >= path.size()) return std::wstring();
  size_t shareEnd = componentEnd(path, serverEnd + 1);
  if (shareEnd == serverEnd + 1) return std::wstring();
  return lead + path.substr(server, serverEnd - server) + L"\\" +
         path.substr(serverEnd + 1, shareEnd - serverEnd - 1) + L"\\";
}

// The errors by which the system says that nothing of that name is there, or that the text
// can name nothing. ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME,
// ERROR_BAD_PATHNAME, ERROR_DIRECTORY (a file where a folder of the path should be).
bool saysAbsent(uint32_t error) {
  return error == 2 || error == 3 || error == 123 || error == 161 || error == 267;
}

}  // namespace

std::wstring rootOfPath(const std::wstring &path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return shareRoot(path, L"\\\\?\\UNC\\", 8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return driveRoot(path, 4);
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    return shareRoot(path, L"\\\\", 2);
  }
  return driveRoot(path, 0);
}

FolderState folderStateFrom(const std::wstring &path, const AttributesReader &read) {
  AttributesRead got = read(path);
  if (got.attributes != kNoAttributes) {
    return (got.attributes & kDirectoryAttribute) != 0 ? FOLDER_THERE : FOLDER_ABSENT;
  }
  if (!saysAbsent(got.error)) return FOLDER_UNANSWERED;
  // A drive that is not there (a removable one taken out, a mapped one that this session
  // does not map, as an administrator's prompt often does not) or a share that does not
  // answer says "not found" of everything on it: what lies there is not known.
  std::wstring root = rootOfPath(path);
  // Text that lies on no drive or share names no folder; a root that is not found is a
  // drive or share that is not there now.
  if (root.empty()) return FOLDER_ABSENT;
  if (root == path) return FOLDER_UNANSWERED;
  AttributesRead rootRead = read(root);
  bool rootThere =
      rootRead.attributes != kNoAttributes && (rootRead.attributes & kDirectoryAttribute) != 0;
  return rootThere ? FOLDER_ABSENT : FOLDER_UNANSWERED;
}

FolderState eitherFolder(FolderState a, FolderState b) {
  if (a == FOLDER_THERE || b == FOLDER_THERE) return FOLDER_THERE;
  if (a == FOLDER_ABSENT && b == FOLDER_ABSENT) return FOLDER_ABSENT;
  return FOLDER_UNANSWERED;
}
