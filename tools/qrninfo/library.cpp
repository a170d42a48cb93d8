#include "library.h"

#include <vector>

#include "utf8.h"

const char kLibraryName[] = "QRNINSTALL_ZUDUVED364.dll";
const char kTraceServiceName[] = "QRNOSSE_ZUDUVED364.dll";

std::string systemMessage(DWORD error, const std::string &subject) {
  wchar_t text[512] = {0};
  // Inserts are left as they stand: the text's own %N would otherwise read arguments that
  // were never passed.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, error, 0, text, sizeof text / sizeof text[0], nullptr);
  std::string message = utf8FromWide(text, n);
  size_t insert = message.find("%1");
  if (insert != std::string::npos) {
    // Without a subject the insert goes with the space after it.
    size_t length = subject.empty() && message.compare(insert + 2, 1, " ") == 0 ? 3 : 2;
    message.replace(insert, length, subject);
  }
  // The message is to end the line itself.
  while (!message.empty() && (message.back() == ' ' || message.back() == '\r' ||
                              message.back() == '\n' || message.back() == '\t')) {
    message.pop_back();
  }
  return message;
}

std::string systemErrorText(DWORD error, const std::string &subject) {
  std::string message = systemMessage(error, subject);
  char code[32];
  snprintf(code, sizeof code, "(error %lu)", (unsigned long)error);
  return message.empty() ? std::string("unknown error ") + code : message + " " + code;
}

std::string modulePathOf(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetModuleFileNameW(module, buffer.data(), (DWORD)buffer.size());
    if (n == 0) return std::string();
    if (n < buffer.size()) return utf8FromWide(buffer.data(), n);
    // Cut short: try again with more room.
    buffer.resize(buffer.size() * 2);
  }
}

std::string ownDirectory() {
  std::string path = modulePathOf(nullptr);
  return path.empty() ? "." : directoryOf(path);
}

std::string fullPathOf(const std::string &path) {
  std::wstring wide = wideFromUtf8(path);
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetFullPathNameW(wide.c_str(), (DWORD)buffer.size(), buffer.data(), nullptr);
    if (n == 0) return path;
    if (n < buffer.size()) return utf8FromWide(buffer.data(), n);
    buffer.resize((size_t)n + 1);
  }
}

std::string directoryOf(const std::string &path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string fileNameOf(const std::string &path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

DWORD attributesOf(const std::string &path) {
  return GetFileAttributesW(wideFromUtf8(path).c_str());
}

bool isFolder(const std::string &path) {
  DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFile(const std::string &path) {
  DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

HMODULE loadModuleAt(const std::string &path, DWORD *pError) {
  HMODULE module =
      LoadLibraryExW(wideFromUtf8(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  *pError = module == nullptr ? GetLastError() : ERROR_SUCCESS;
  return module;
}
