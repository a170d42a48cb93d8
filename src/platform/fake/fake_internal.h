// Shared by the fake's own sources: the fault table and the per-area resets.
#pragma once

#include <string>

#include "platform/fake/fake.h"

// Counts the call and tells whether it is to fail; on true, *fault says how.
bool fakeTakeFault(FakeCall call, FakeFault *fault);

// Letter case does not count in Windows names.
std::string fakeFold(const char *text);

void fakeResetProcess();
void fakeResetCodePage();
void fakeResetEnvironment();
void fakeResetHeaps();
void fakeResetFiles();
void fakeResetRegistry();
