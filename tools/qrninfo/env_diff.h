// PATH and CLASSPATH before and after the load, and which entries the load added or removed.
#pragma once

#include <string>
#include <vector>

struct EnvValue {
  bool set = false;   // false: the variable does not exist (not the same as empty)
  std::string value;  // UTF-8
};

enum EntryMark { ENTRY_KEPT, ENTRY_ADDED, ENTRY_REMOVED };

struct EnvEntry {
  std::string text;
  EntryMark mark = ENTRY_KEPT;
};

struct EnvChange {
  std::string name;
  EnvValue before;
  EnvValue after;
  std::vector<std::string> beforeEntries;
  // The entries of after, and where it lost one of before's, that entry marked removed
  // before the one that took its place.
  std::vector<EnvEntry> entries;
};

// The variable's whole value, however long, read through the wide call.
EnvValue readEnvironment(const char *name);

// ";" ends an entry: "a;b;" and "a;b" are both a and b, while "a;;b" and ";a" hold an empty
// entry (which Java and Windows do read).
std::vector<std::string> splitEntries(const std::string &value);

// Aligns after with before: kept entries keep their order, the rest of after is added and
// the rest of before removed.
std::vector<EnvEntry> markChanges(const std::vector<std::string> &before,
                                  const std::vector<std::string> &after);

EnvChange describeChange(const char *name, const EnvValue &before, const EnvValue &after);

// What the load added, and what it removed, in order.
std::vector<std::string> entriesMarked(const EnvChange &change, EntryMark mark);

void printEnvChange(std::string *out, const EnvChange &change);
