// The finding codes as people read them: a line in --help, and the whole text that
// qrninfo --explain CODE prints and the support page of the documents gives for the code.
// Each family keeps its table beside its checks (findings_<family>.cpp), so that a change
// of wording is made in one place.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "doctor/findings.h"

struct FindingCode {
  const char *code;
  // --help's line: the severity (w or n), two spaces, what it means; a further severity of
  // the same code on a line of its own after \n.
  const char *help;
  // What the finding means, why it matters, the fix and its caveats: paragraphs split by
  // blank lines, UTF-8, unwrapped.
  const char *explanation;
  bool retired;  // no longer given; --explain still tells what it was
};

struct FindingCodeTable {
  FindingFamily family;
  const char *name;   // as the summary names the family: "Library set-up"
  const char *title;  // as --help heads it: "the library's own set-up"
  const FindingCode *codes;
  size_t count;
};

template <size_t N>
FindingCodeTable codeTable(FindingFamily family, const char *name, const char *title,
                           const FindingCode (&codes)[N]) {
  return {family, name, title, codes, N};
}

// Each family's table, defined beside its checks.
FindingCodeTable librarySetUpCodes();
FindingCodeTable searchPathCodes();
FindingCodeTable registrationCodes();
FindingCodeTable classPathCodes();

// The four, in the order of FindingFamily.
std::vector<FindingCodeTable> findingCodeTables();
const FindingCodeTable &familyTable(FindingFamily family);

// The code's entry, letter case ignored; null for a code qrninfo does not know.
const FindingCode *findingCode(const std::string &code);

// --help's list of the codes, by family.
void printCodesHelp(std::string *out);
// --explain CODE: the code and its family, then its text wrapped for an 80-column console.
void printExplanation(std::string *out, const FindingCode &code);
