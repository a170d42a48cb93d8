// The gate of fix_gate.h on this machine: what it holds (profiles, Windows, Program Files,
// the live copies and their registrations), and the gate run over the findings where they
// are finalised.
#pragma once

#include <vector>

#include "doctor/findings.h"

// Read once, after the other facts: it needs the registrations and the root.
GateMachine gatherGateMachine(const CheckFacts &facts);

// Each finding's fix vetted: one the gate refuses becomes advice without a command (and says
// why, in its fix and in "refused"); a command that is not the whole fix is dropped.
void gateFindings(const CheckFacts &facts, std::vector<Finding> *pFindings);
