// qrninfo --check decides: each family of checks over the snapshot, in the order of
// FindingFamily, then every fix through the gate.
#pragma once

#include <stddef.h>

#include <vector>

#include "doctor/findings.h"

std::vector<Finding> decideFindings(const CheckFacts &facts);
// --all: the findings on the library's own set-up and the registrations, for every registered
// copy other than qrninfo's own (each once), after those of `facts`.
std::vector<Finding> decideFindingsForAll(const CheckFacts &facts);

size_t warningCount(const std::vector<Finding> &findings);
