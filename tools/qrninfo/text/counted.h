// A count with its noun in the number it takes: "1 copy", "2 copies", "0 records".
#pragma once

#include <stddef.h>

#include <string>

inline std::string counted(size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

inline std::wstring counted(size_t n, const wchar_t *one, const wchar_t *many) {
  return std::to_wstring(n) + L" " + (n == 1 ? one : many);
}
