// How this qrninfo.exe was built: the record that BUILD-INFO.txt holds, taken from the same
// place when the build is configured. Nothing in it depends on where the tree lies.
#pragma once

#include <stdint.h>

#include <string>

extern const char kBuildCommit[];             // "" when the tree was not a git checkout
extern const uint64_t kBuildSourceDateEpoch;  // the build's one time stamp
extern const char kBuildCCompiler[];
extern const char kBuildCxxCompiler[];
extern const char kBuildLinker[];
extern const char kBuildResourceCompiler[];

// A time stamp in seconds since 1970 in UTC, ISO 8601: "2026-12-25T08:35:51Z".
std::string isoTimeOf(uint64_t secondsSince1970);
// The build's time stamp so.
std::string buildTimeText();
