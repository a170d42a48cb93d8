// The report as one JSON document, UTF-8, for scripts.
#pragma once

#include <string>

#include "report.h"

// A JSON string literal, quotes included, of a UTF-8 text.
std::string jsonString(const std::string &utf8);
// The same of a wide text: an unpaired surrogate is the escape \uD800, which a JSON reader
// takes back as that very code unit.
std::string jsonString(const std::wstring &text);

void printJsonReport(std::string *out, const QrnInfoReport &report);

// --version --json
void printJsonVersion(std::string *out);
