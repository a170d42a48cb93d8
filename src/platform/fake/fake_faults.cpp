/*
 * Counts calls by kind and decides which ones fail: fakeFail arms one fault per kind,
 * fakeTakeFault counts a call and tests it against that fault, and fakeReset clears both.
 */
#include <ctype.h>

#include "platform/fake/fake_internal.h"

namespace {
struct CallState {
  unsigned long calls;
  FakeFault fault;
};
CallState g_calls[FAKE_CALL_KINDS];
}  // namespace

bool fakeTakeFault(FakeCall call, FakeFault *fault) {
  CallState &state = g_calls[call];
  ++state.calls;
  const FakeFault &f = state.fault;
  // 0 means no fault; without this test a persistent one would fail every call.
  if (f.failAt == 0) return false;
  bool fails = state.calls == f.failAt || (f.persistent && state.calls > f.failAt);
  if (fails) *fault = f;
  return fails;
}

void fakeFail(FakeCall call, unsigned long failAt, uint64_t result, DWORD error, bool persistent) {
  // The count is kept, so a non-persistent failAt of 2 set after three calls never fires.
  g_calls[call].fault = FakeFault{failAt, persistent, result, error};
}

unsigned long fakeCalls(FakeCall call) { return g_calls[call].calls; }

std::string fakeFold(const char *text) {
  std::string folded(text);
  // tolower is undefined for negative values other than EOF, hence the unsigned char.
  for (char &c : folded) c = (char)tolower((unsigned char)c);
  return folded;
}

void fakeReset() {
  for (CallState &state : g_calls) state = CallState{};
  fakeResetProcess();
  fakeResetCodePage();
  fakeResetEnvironment();
  fakeResetHeaps();
  fakeResetFiles();
  fakeResetRegistry();
}
