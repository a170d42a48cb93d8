#include "utf8.h"

#include <windows.h>

std::string utf8FromWide(const wchar_t *text, size_t length) {
  if (length == 0) return std::string();
  // A lone surrogate, which no UTF-8 text can hold, becomes U+FFFD.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string utf8((size_t)bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, (int)length, &utf8[0], bytes, nullptr, nullptr);
  return utf8;
}

std::string utf8FromWide(const std::wstring &text) {
  return utf8FromWide(text.data(), text.size());
}

std::wstring wideFromUtf8(const std::string &text) {
  if (text.empty()) return std::wstring();
  int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
  if (chars <= 0) return std::wstring();
  std::wstring wide((size_t)chars, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], chars);
  return wide;
}

std::string utf8FromAnsi(const std::string &text) {
  if (text.empty()) return text;
  int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0);
  if (chars <= 0) return text;
  std::wstring wide((size_t)chars, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), &wide[0], chars);
  return utf8FromWide(wide);
}

bool exactAnsiOf(const std::string &utf8, std::string *pAnsi) {
  std::wstring wide = wideFromUtf8(utf8);
  pAnsi->clear();
  if (wide.empty()) return true;
  BOOL usedDefault = FALSE;
  int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), (int)wide.size(),
                                  nullptr, 0, nullptr, &usedDefault);
  if (bytes <= 0 || usedDefault) return false;
  pAnsi->assign((size_t)bytes, '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), (int)wide.size(), &(*pAnsi)[0],
                      bytes, nullptr, &usedDefault);
  // Some code pages map a character to another without calling it a default.
  return !usedDefault && utf8FromAnsi(*pAnsi) == utf8;
}
