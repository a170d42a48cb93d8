// The file system as the library sees it: attributes per path, and short (8.3) names.
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "platform/fake/fake_internal.h"

namespace {
std::map<std::string, DWORD> g_attributes;     // by folded path
std::map<std::string, std::string> g_shortOf;  // folded long or short path -> short path
std::vector<std::string> g_queries;

bool exactShortFormOf(const std::string &path, std::string *shortForm) {
  std::string folded = fakeFold(path.c_str());
  auto it = g_shortOf.find(folded);
  if (it != g_shortOf.end()) {
    *shortForm = it->second;
    return true;
  }
  if (g_attributes.count(folded) != 0) {
    *shortForm = path;  // no 8.3 alias: the path is its own short form
    return true;
  }
  return false;
}

// A directory named with a closing backslash keeps it in its short form (D:\Dir\ gives
// D:\DIR~1\); a drive root's backslash is part of its name.
bool shortFormOf(const std::string &path, std::string *shortForm) {
  if (exactShortFormOf(path, shortForm)) return true;
  if (path.size() > 3 && path.back() == '\\' &&
      exactShortFormOf(path.substr(0, path.size() - 1), shortForm)) {
    *shortForm += '\\';
    return true;
  }
  return false;
}
}  // namespace

void fakeResetFiles() {
  g_attributes.clear();
  g_shortOf.clear();
  g_queries.clear();
}

void fakeAddPath(const char *path, DWORD attributes) { g_attributes[fakeFold(path)] = attributes; }
void fakeAddDirectory(const char *path) { fakeAddPath(path, FILE_ATTRIBUTE_DIRECTORY); }
void fakeAddFile(const char *path) { fakeAddPath(path, FILE_ATTRIBUTE_ARCHIVE); }
std::vector<std::string> fakeAttributeQueries() { return g_queries; }

void fakeAddShortName(const char *longPath, const char *shortPath) {
  g_shortOf[fakeFold(longPath)] = shortPath;
  g_shortOf[fakeFold(shortPath)] = shortPath;
}

extern "C" {

DWORD GetFileAttributesA(LPCSTR lpFileName) {
  FakeFault fault;
  bool fails = fakeTakeFault(FAKE_GET_FILE_ATTRIBUTES, &fault);
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  g_queries.push_back(lpFileName);
  if (fails) {
    SetLastError(fault.error);
    return (DWORD)fault.result;
  }
  auto it = g_attributes.find(fakeFold(lpFileName));
  if (it == g_attributes.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return it->second;
}

DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) {
  FakeFault fault;
  if (fakeTakeFault(FAKE_GET_SHORT_PATH_NAME, &fault)) {
    SetLastError(fault.error);
    return (DWORD)fault.result;
  }
  std::string shortForm;
  if (!shortFormOf(lpszLongPath, &shortForm)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (shortForm.size() + 1 > cchBuffer) return (DWORD)(shortForm.size() + 1);
  memcpy(lpszShortPath, shortForm.c_str(), shortForm.size() + 1);
  return (DWORD)shortForm.size();
}

}  // extern "C"
