// The findings as qrninfo --check prints them: the text for people, and its members of the
// JSON document.
#pragma once

#include <string>
#include <vector>

#include "doctor/findings.h"

// The text: the root, a line per family with its verdict, what a program outside BIN meets,
// then the findings, each in four lines; `verbose` adds each finding's details.
void printFindings(std::string *out, const CheckFacts &facts, const std::vector<Finding> &findings,
                   bool verbose);
// The members "counts" and "findings" of the JSON document: each finding an object of its
// texts (code, severity, problem, subject, fix) and of those fields above that are set.
void printFindingsJson(std::string *out, const std::vector<Finding> &findings);
// The value of the member "outsideSearch": every product DLL a program outside BIN meets, in
// the loader's order, each {"name", "path", "systemFolder"} and, for a PATH entry, where it
// stands as the person sees it ("entry", "store").
std::string outsideSearchJson(const CheckFacts &facts);
