// Wide texts compared as Windows compares file names.
#pragma once

#include <string>

// Windows compares file names without regard to letter case, in all scripts.
bool sameText(const std::wstring &a, const std::wstring &b);
