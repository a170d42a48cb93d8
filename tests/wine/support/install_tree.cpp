/*
 * Builds and clears folder trees on disk for tests, and reads back paths and variables from the
 * system. A test takes an empty folder from freshDirectory, which runs removeTree and then
 * makeDirectories, and fills it with writeFile and copyLibraries, whose source is the folder that
 * testProgramDirectory finds. Paths go without a trailing backslash, since the code puts its own
 * separator before a name.
 */
#include "install_tree.h"

#include <vector>

std::string testProgramDirectory() {
  char path[MAX_PATH + 1] = {0};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, n);
  return directory.substr(0, directory.rfind('\\'));
}

bool removeTree(const std::string &path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // The result is not needed here: a child that stays behind makes the RemoveDirectoryA
        // below fail, as the folder is not empty.
        removeTree(child);
      } else {
        // DeleteFileA refuses a file that is read-only.
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(search, &found));
    // An open search handle would keep the folder from being removed.
    FindClose(search);
  }
  return RemoveDirectoryA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
         GetLastError() == ERROR_PATH_NOT_FOUND;
}

bool makeDirectories(const std::string &path) {
  // Starts behind the drive prefix, so "C:\a\b" creates "C:\a" at i = 4 and the whole path at i =
  // 6.
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      std::string prefix = path.substr(0, i);
      if (!CreateDirectoryA(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
    }
  }
  return true;
}

std::string freshDirectory(const char *name) {
  std::string path = std::string("C:\\qrn-tests\\") + name;
  removeTree(path);
  makeDirectories(path);
  return path;
}

bool writeFile(const std::string &path, const char *contents) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL done = WriteFile(file, contents, (DWORD)strlen(contents), &written, nullptr);
  CloseHandle(file);
  return done != FALSE;
}

bool copyLibraries(const std::string &toDirectory) {
  std::string from = testProgramDirectory();
  const char *names[] = {"QRNINSTALL_ZUDUVED364.dll", "QRNOSSE_ZUDUVED364.dll"};
  for (const char *name : names) {
    if (!CopyFileA((from + "\\" + name).c_str(), (toDirectory + "\\" + name).c_str(), FALSE)) {
      return false;
    }
  }
  return true;
}

std::string shortPathOf(const std::string &path) {
  char buffer[MAX_PATH + 1] = {0};
  DWORD n = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
  return n == 0 || n > MAX_PATH ? std::string() : std::string(buffer, n);
}

std::string environmentValue(const char *name) {
  // With no buffer the call returns the size needed, terminator included; the second call returns
  // the length without it.
  DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
  if (needed == 0) return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? "<not set>" : "";
  std::vector<char> buffer(needed + 1);
  DWORD n = GetEnvironmentVariableA(name, buffer.data(), needed + 1);
  return std::string(buffer.data(), n);
}
