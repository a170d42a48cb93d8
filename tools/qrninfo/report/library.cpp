#include "report/library.h"

#include <vector>

#include "text/utf8.h"

const wchar_t kLibraryName[] = L"QRNINSTALL_ZUDUVED364.dll";
const wchar_t kTraceServiceName[] = L"QRNOSSE_ZUDUVED364.dll";

std::string systemMessage(DWORD error, const std::wstring &subject) {
  wchar_t text[512] = {0};
  // Inserts are left as they stand: the text's own %N would otherwise read arguments that
  // were never passed.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, error, 0, text, sizeof text / sizeof text[0], nullptr);
  std::wstring message(text, n);
  size_t insert = message.find(L"%1");
  if (insert != std::wstring::npos) {
    // Without a subject the insert goes with the space after it.
    size_t length = subject.empty() && message.compare(insert + 2, 1, L" ") == 0 ? 3 : 2;
    message.replace(insert, length, subject);
  }
  // The message is to end the line itself.
  while (!message.empty() && (message.back() == L' ' || message.back() == L'\r' ||
                              message.back() == L'\n' || message.back() == L'\t')) {
    message.pop_back();
  }
  return utf8FromWide(message);
}

std::string systemErrorText(DWORD error, const std::wstring &subject) {
  std::string message = systemMessage(error, subject);
  char code[32];
  snprintf(code, sizeof code, "(error %lu)", (unsigned long)error);
  return message.empty() ? std::string("unknown error ") + code : message + " " + code;
}

std::wstring modulePathOf(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetModuleFileNameW(module, buffer.data(), (DWORD)buffer.size());
    if (n == 0) return std::wstring();
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    // Cut short: try again with more room.
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring ownDirectory() {
  std::wstring path = modulePathOf(nullptr);
  return path.empty() ? L"." : directoryOf(path);
}

std::wstring fullPathOf(const std::wstring &path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetFullPathNameW(path.c_str(), (DWORD)buffer.size(), buffer.data(), nullptr);
    if (n == 0) return path;
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize((size_t)n + 1);
  }
}

std::wstring directoryOf(const std::wstring &path) {
  size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::wstring fileNameOf(const std::wstring &path) {
  size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

namespace {

// The \\?\ form of a full path with a drive or a share, or "" where it has none.
std::wstring verbatimForm(const std::wstring &path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (path.find(L'/') != std::wstring::npos) return std::wstring();
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return std::wstring();
}

}  // namespace

DWORD attributesOf(const std::wstring &path) {
  if (path.size() < MAX_PATH) return GetFileAttributesW(path.c_str());
  std::wstring verbatim = verbatimForm(path);
  if (verbatim.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(verbatim.c_str());
}

bool isFolder(const std::wstring &path) {
  DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FolderState folderStateOf(const std::wstring &path) {
  return folderStateFrom(path, [](const std::wstring &asked) {
    DWORD attributes = attributesOf(asked);
    AttributesRead got = {attributes, attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0};
    return got;
  });
}

bool isFile(const std::wstring &path) {
  DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void restrictDllSearch() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

HMODULE loadModuleAt(const std::wstring &path, DWORD *pError) {
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  *pError = module == nullptr ? GetLastError() : ERROR_SUCCESS;
  return module;
}
