// The report as one JSON document, UTF-8, for scripts.
#pragma once

#include <stdio.h>

#include <string>

#include "report.h"

// A JSON string literal, quotes included, of a text in the system's ANSI code page.
std::string jsonString(const std::string &ansiText);

void printJsonReport(FILE *out, const QrnInfoReport &report);
