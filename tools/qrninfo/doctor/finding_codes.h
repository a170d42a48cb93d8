// The finding codes as people read them: a line in --help, and the whole text that
// qrninfo --explain CODE prints and the support page of the documents gives for the code.
// Each family keeps its table beside its checks (findings_<family>.cpp, in the form of
// code_table.h), so that a change of wording is made in one place; here they are read.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "doctor/code_table.h"
#include "doctor/findings.h"

// The four, in the order of FindingFamily.
std::vector<FindingCodeTable> findingCodeTables();
const FindingCodeTable &familyTable(FindingFamily family);

// The code's entry, letter case ignored; null for a code qrninfo does not know.
const FindingCode *findingCode(const std::string &code);

// --help's list of the codes, by family.
void printCodesHelp(std::string *out);
// --explain CODE: the code and its family, then its text wrapped for an 80-column console.
void printExplanation(std::string *out, const FindingCode &code);
