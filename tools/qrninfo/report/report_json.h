// The report's members of qrninfo's JSON document (json_document.h): the library, and each
// part of the report where it was asked for.
#pragma once

#include <string>

#include "report/report.h"

// The member "library", and the comma after it; null where the command line named none.
void printLibraryJson(std::string *out, const QrnInfoReport &report);
// The report's parts, each after a comma: "level" always, "environment", "copies" and
// "trace" where they were asked for.
void printReportJson(std::string *out, const QrnInfoReport &report);
