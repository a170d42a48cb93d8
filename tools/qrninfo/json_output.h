// The report as one JSON document, UTF-8, for scripts.
#pragma once

#include <string>

#include "report.h"

// A JSON string literal, quotes included, of a UTF-8 text.
std::string jsonString(const std::string &utf8);

void printJsonReport(std::string *out, const QrnInfoReport &report);

// --version --json
void printJsonVersion(std::string *out);
