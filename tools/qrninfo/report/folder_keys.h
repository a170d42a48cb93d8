// Which registered folder holds which, decided as the library's containment test decides it
// but from forms read once: the library compares the short form of each path (where the file
// system gives one, else the path as given), ASCII letters folded, a whole component at a
// time. Plain C++ over those 8-bit forms, so that a run compares any number of registrations
// by sorting or hashing, with no platform call per pair, and the host's tests decide it too.
#pragma once

#include <string>
#include <vector>

// sqloPathIsWithin(directory, path) for the forms it would compare: the directory without one
// ending separator, matched character by character, and the path ending or going on with a
// separator there.
bool formHolds(const std::string &directoryForm, const std::string &pathForm);

// A key that two forms share exactly when each holds the other: one ending separator gone,
// the ASCII letters of single-byte characters folded (a trail byte is never folded).
std::string folderKeyOf(const std::string &form);

// The keys of every directory form that holds this path form: its folded prefixes that end
// where a separator or the form itself begins, the empty one included where the form begins
// with a separator (an empty registration holds \\server\share).
std::vector<std::string> holderKeysOf(const std::string &form);

// A key for a folder whose path the ANSI code page cannot name: never equal to one of an
// 8-bit form (those hold no NUL). `foldedWide` is the path in UTF-8 with its letters folded
// and one ending backslash gone.
std::string wideFolderKey(const std::string &foldedWide);
