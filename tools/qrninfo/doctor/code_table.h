// The form of a family's table of finding codes: each code with its severity, its line in
// --help and its explanation. Each family defines its table beside its checks
// (findings_<family>.cpp); finding_codes.h reads them all.
#pragma once

#include <stddef.h>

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
