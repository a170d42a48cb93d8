#include "library.h"

#include <vector>

const char kLibraryName[] = "QRNINSTALL_ZUDUVED364.dll";
const char kTraceServiceName[] = "QRNOSSE_ZUDUVED364.dll";

std::string systemErrorText(DWORD error) {
  char text[512] = {0};
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, error, 0, text, sizeof text, nullptr);
  std::string message(text, n);
  // The message is to end the line itself.
  while (!message.empty() && (message.back() == ' ' || message.back() == '\r' ||
                              message.back() == '\n' || message.back() == '\t')) {
    message.pop_back();
  }
  char code[32];
  snprintf(code, sizeof code, "(error %lu)", (unsigned long)error);
  return message.empty() ? std::string("unknown error ") + code : message + " " + code;
}

std::string ownDirectory() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), (DWORD)buffer.size());
    if (n == 0) return ".";
    if (n < buffer.size()) return directoryOf(std::string(buffer.data(), n));
    // Cut short: try again with more room.
    buffer.resize(buffer.size() * 2);
  }
}

std::string fullPathOf(const std::string &path) {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetFullPathNameA(path.c_str(), (DWORD)buffer.size(), buffer.data(), nullptr);
    if (n == 0) return path;
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize((size_t)n + 1);
  }
}

std::string directoryOf(const std::string &path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

HMODULE loadModuleAt(const std::string &path, DWORD *pError) {
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  *pError = module == nullptr ? GetLastError() : ERROR_SUCCESS;
  return module;
}
