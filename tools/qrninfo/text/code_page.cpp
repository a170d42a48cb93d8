// The conversions that go through the system's code pages; the rest of utf8.h is plain C++.
#include <windows.h>

#include "text/utf8.h"

std::wstring wideFromUtf8(const std::string &text) {
  if (text.empty()) return std::wstring();
  // This call only measures. The explicit length means that no terminator is counted and that a
  // NUL inside the text is converted like any other character. Without MB_ERR_INVALID_CHARS,
  // malformed bytes do not make the call fail.
  int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
  if (chars <= 0) return std::wstring();
  std::wstring wide((size_t)chars, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], chars);
  return wide;
}

std::wstring wideFromAnsi(const std::string &text) {
  if (text.empty()) return std::wstring();
  int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0);
  if (chars <= 0) return std::wstring();
  std::wstring wide((size_t)chars, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), &wide[0], chars);
  return wide;
}

std::string utf8FromAnsi(const std::string &text) { return utf8FromWide(wideFromAnsi(text)); }

bool exactAnsiOf(const std::wstring &text, std::string *pAnsi) {
  pAnsi->clear();
  if (text.empty()) return true;
  BOOL usedDefault = FALSE;
  int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), (int)text.size(),
                                  nullptr, 0, nullptr, &usedDefault);
  // If a default character was already needed while measuring, some character has no form in the
  // code page; *pAnsi is still empty then.
  if (bytes <= 0 || usedDefault) return false;
  // From here on *pAnsi is filled even if the last comparison returns false, so its content counts
  // only on true.
  pAnsi->assign((size_t)bytes, '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), (int)text.size(), &(*pAnsi)[0],
                      bytes, nullptr, &usedDefault);
  // Some code pages map a character to another without calling it a default.
  return !usedDefault && wideFromAnsi(*pAnsi) == text;
}
