// PATH and CLASSPATH before and after the load, and which entries the load added or removed.
#pragma once

#include <string>
#include <vector>

// Texts are wide, as the system gives them: two values that differ in an unpaired surrogate
// differ here too.
struct EnvValue {
  bool set = false;  // false: the variable does not exist (not the same as empty)
  std::wstring value;
};

enum EntryMark { ENTRY_KEPT, ENTRY_ADDED, ENTRY_REMOVED };

struct EnvEntry {
  std::wstring text;
  EntryMark mark = ENTRY_KEPT;
};

struct EnvChange {
  std::string name;  // PATH or CLASSPATH
  EnvValue before;
  EnvValue after;
  std::vector<std::wstring> beforeEntries;
  // The entries of after, and where it lost one of before's, that entry marked removed
  // before the one that took its place.
  std::vector<EnvEntry> entries;
};

// The variable's whole value, however long, read through the wide call.
EnvValue readEnvironment(const wchar_t *name);

// ";" ends an entry: "a;b;" and "a;b" are both a and b, while "a;;b" and ";a" hold an empty
// entry (which Java and Windows do read).
std::vector<std::wstring> splitEntries(const std::wstring &value);

// This process's variable of that name, for expandVariables (variable_expansion.h); and a
// text expanded with them, as ExpandEnvironmentStrings expands it.
bool processVariable(const std::wstring &name, std::wstring *pValue);
std::wstring expandedInProcess(const std::wstring &text);

// Aligns after with before: kept entries keep their order, the rest of after is added and
// the rest of before removed.
std::vector<EnvEntry> markChanges(const std::vector<std::wstring> &before,
                                  const std::vector<std::wstring> &after);

EnvChange describeChange(const char *name, const EnvValue &before, const EnvValue &after);

// What the load added, and what it removed, in order.
std::vector<std::wstring> entriesMarked(const EnvChange &change, EntryMark mark);

void printEnvChange(std::string *out, const EnvChange &change);
