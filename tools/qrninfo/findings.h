// qrninfo --check: what in this set-up makes the library misbehave, in the words of the
// people who support it, each finding with its fix.
#pragma once

#include <windows.h>

#include <stddef.h>

#include <string>
#include <vector>

#include "copies_report.h"
#include "env_diff.h"

enum Severity { SEVERITY_WARNING, SEVERITY_NOTE };

// Wide, with the facts in it as the system gave them (control characters shown as \xHH);
// UTF-8 only where it is written.
struct Finding {
  const char *code;  // stable: support notes and scripts refer to it
  Severity severity;
  std::wstring problem;  // what is wrong and what it does, one sentence
  std::wstring subject;  // the entry or the folder concerned
  std::wstring fix;
};

// Where a search of PATH after the load finds one of the product's DLLs.
struct DllSearch {
  const wchar_t *name;
  std::wstring found;  // the full path; empty when no folder of PATH holds it
};

// What the findings are decided from, gathered once after the load. Texts are wide, as the
// system gives them, unless they say otherwise.
struct CheckFacts {
  std::wstring root;        // the library's module path without its last two components
  bool rootInAnsi = false;  // every character of the root has a form in the ANSI code page
  std::string ansiRoot;     // the root as the library reads it, when rootInAnsi
  UINT ansiCodePage = 0;
  EnvChange path;
  EnvChange classPath;
  std::vector<DllSearch> searches;
  bool classPathListBuilt = false;
  std::string classPathList;  // the library's own list for the root, ANSI
  bool functionIsFolder = false;
  CopiesReport copies;
};

// The largest value a variable can take, in characters, and the room that one more copy's
// load needs to find in PATH.
const size_t kVariableLimit = 32766;
const size_t kPathRoomWanted = 600;

CheckFacts gatherCheckFacts(HMODULE library, const EnvChange &path, const EnvChange &classPath);

std::vector<Finding> decideFindings(const CheckFacts &facts);

size_t warningCount(const std::vector<Finding> &findings);

void printFindings(std::string *out, const CheckFacts &facts, const std::vector<Finding> &findings);
// An array of objects: code, severity, problem, subject, fix.
void printFindingsJson(std::string *out, const std::vector<Finding> &findings);
