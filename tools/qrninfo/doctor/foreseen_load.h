// What the library's load would do to PATH and CLASSPATH where it could not be loaded here
// (renamed, refused by the loader, another program's DLL under its name). The checks of the
// load judge this instead of nothing, so that the fix that makes the library loadable brings
// no finding that could have been given with it.
#pragma once

#include <string>

#include "report/env_diff.h"

// The library's own prefix test: ASCII letters in either case, over the prefix's length.
bool beginsWithText(const std::wstring &text, const std::wstring &prefix);

struct ForeseenLoad {
  EnvValue path;
  EnvValue classPath;
};

// By the load's rules: nothing where PATH is not set or already begins with the root's text
// (ASCII letters without regard to case), or where the new value would pass 32,766
// characters; otherwise <root>\BIN;<root>\FUNCTION; in front of PATH, then the class-path
// list in front of CLASSPATH unless CLASSPATH begins with it. `root` and `list` are the
// root and list as the library holds them (its 8-bit texts, widened); an empty root changes
// nothing, and without a list (listBuilt false) only PATH changes.
ForeseenLoad foreseeLoad(const EnvValue &path, const EnvValue &classPath, const std::wstring &root,
                         bool listBuilt, const std::wstring &list);
