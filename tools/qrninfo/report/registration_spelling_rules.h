// How a registered "QRN Path Name" is read as a folder's name, step by step, and which steps a
// spelling needed: plain C++ over the text, with the machine's answers (its variables, its
// long names, its folders) passed in, so that the host's tests and fuzzing decide it too.
#pragma once

#include <functional>
#include <string>

struct Spelling {
  bool misspelt = false;
  std::wstring corrected;  // the folder as it is named, when misspelt
  std::wstring how;        // "in quotes, with /", for the finding
  bool shortName = false;  // one of its components is an 8.3 name
  // The folder the value names once every step is taken, whether it exists or not: where a
  // read of it gets no answer, the folder may be there (report/folder_state.h).
  std::wstring reading;
};

// What the machine answers for the reading.
struct SpellingWorld {
  std::function<std::wstring(const std::wstring &)> expand;    // %VAR% expanded
  std::function<std::wstring(const std::wstring &)> longForm;  // 8.3 names made long
  std::function<bool(const std::wstring &)> isFolder;
  std::function<bool(const std::wstring &, const std::wstring &)> same;  // as file names compare
};

// The value without quotes, %VAR% expanded, \\?\ taken off, / for \, trailing spaces and dots
// and leading spaces taken off and 8.3 names made long, each step where the value needs it.
// `expandSz`: the value is stored as REG_EXPAND_SZ. A value whose every reading names no
// existing folder is no misspelling (the folder is gone).
Spelling spellingFrom(const std::wstring &value, bool expandSz, const SpellingWorld &world);
