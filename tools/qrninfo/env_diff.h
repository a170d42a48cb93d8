// PATH and CLASSPATH before and after the load, and which entries the load added.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

struct EnvValue {
  bool set = false;  // false: the variable does not exist (not the same as empty)
  std::string value;
};

struct EnvEntry {
  std::string text;
  bool added = false;  // not in the value before the load
};

struct EnvChange {
  std::string name;
  EnvValue before;
  EnvValue after;
  std::vector<std::string> beforeEntries;
  std::vector<EnvEntry> afterEntries;
};

// The variable's whole value, however long.
EnvValue readEnvironment(const char *name);

// ";" ends an entry: "a;b;" and "a;b" are both a and b, while "a;;b" and ";a" hold an empty
// entry (which Java and Windows do read).
std::vector<std::string> splitEntries(const std::string &value);

// Marks in `after` the entries that are not matched, in order, by entries of `before`.
std::vector<EnvEntry> markAdded(const std::vector<std::string> &before,
                                const std::vector<std::string> &after);

EnvChange describeChange(const char *name, const EnvValue &before, const EnvValue &after);

void printEnvChange(FILE *out, const EnvChange &change);
