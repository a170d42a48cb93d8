// %NAME% in a stored value, as Windows expands it for a program: plain C++ over the text and a
// lookup of the variables, so that the host's tests and fuzzing decide it too.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A variable's value by its name; false where no such variable is set.
typedef std::function<bool(const std::wstring &name, std::wstring *pValue)> VariableLookup;

// Each %NAME% whose variable is set, replaced by its value; one that is not set, an empty
// %%, and a % without a closing one are left as they stand. The text is read from left to
// right once: a value is not expanded again.
std::wstring expandVariables(const std::wstring &text, const VariableLookup &lookup);

// ";" ends an entry: "a;b;" and "a;b" are both a and b, while "a;;b" and ";a" hold an empty
// entry (which Java and Windows do read).
std::vector<std::wstring> splitList(const std::wstring &value);

// The entries of a stored Path or CLASSPATH as a program gets them: the text up to its first
// NUL (a value need not end in one), split, and each entry expanded where the value is stored
// for expansion (REG_EXPAND_SZ).
std::vector<std::wstring> storedEntriesOf(const std::wstring &stored, bool expand,
                                          const VariableLookup &lookup);
