/*
 * Compares by code unit with case ignored, independent of the user's locale.
 */
#include "text/wide_compare.h"

#include <windows.h>

bool sameText(const std::wstring &a, const std::wstring &b) {
  return CompareStringOrdinal(a.data(), (int)a.size(), b.data(), (int)b.size(), TRUE) == CSTR_EQUAL;
}
