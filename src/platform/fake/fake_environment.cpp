// The process environment: GetEnvironmentVariableA and SetEnvironmentVariableA.
#include <string.h>

#include <map>
#include <string>

#include "platform/fake/fake_internal.h"

namespace {
struct Variable {
  std::string value;
};
std::map<std::string, Variable> g_variables;  // by folded name
std::map<std::string, unsigned long> g_reads;
std::map<std::string, unsigned long> g_writes;
size_t g_longestWrite;

struct PendingChange {
  unsigned long callNo;
  std::string name;
  std::string value;
  bool active;
};
PendingChange g_change;
}  // namespace

void fakeResetEnvironment() {
  g_variables.clear();
  g_reads.clear();
  g_writes.clear();
  g_longestWrite = 0;
  g_change = PendingChange{};
}

void fakeSetEnv(const char *name, const char *value) {
  if (value == nullptr) {
    g_variables.erase(fakeFold(name));
  } else {
    g_variables[fakeFold(name)].value = value;
  }
}

bool fakeHasEnv(const char *name) { return g_variables.count(fakeFold(name)) != 0; }

std::string fakeGetEnv(const char *name) {
  auto it = g_variables.find(fakeFold(name));
  return it == g_variables.end() ? std::string() : it->second.value;
}

unsigned long fakeEnvReads(const char *name) { return g_reads[fakeFold(name)]; }
unsigned long fakeEnvWrites(const char *name) { return g_writes[fakeFold(name)]; }
size_t fakeLongestEnvWrite() { return g_longestWrite; }

void fakeChangeEnvBeforeRead(unsigned long callNo, const char *name, const char *value) {
  g_change = PendingChange{callNo, name, value, true};
}

extern "C" {

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  ++g_reads[fakeFold(lpName)];
  if (g_change.active && fakeCalls(FAKE_GET_ENVIRONMENT) + 1 == g_change.callNo) {
    fakeSetEnv(g_change.name.c_str(), g_change.value.c_str());
    g_change.active = false;
  }
  FakeFault fault;
  if (fakeTakeFault(FAKE_GET_ENVIRONMENT, &fault)) {
    SetLastError(fault.error);
    return (DWORD)fault.result;
  }
  auto it = g_variables.find(fakeFold(lpName));
  if (it == g_variables.end()) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const std::string &value = it->second.value;
  if (value.size() >= nSize) return (DWORD)(value.size() + 1);  // the size needed
  // An empty value gives 0 and leaves the last error as it was.
  memcpy(lpBuffer, value.c_str(), value.size() + 1);
  return (DWORD)value.size();
}

BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
  ++g_writes[fakeFold(lpName)];
  if (lpValue != nullptr && strlen(lpValue) > g_longestWrite) g_longestWrite = strlen(lpValue);
  FakeFault fault;
  if (fakeTakeFault(FAKE_SET_ENVIRONMENT, &fault)) {
    SetLastError(fault.error);
    return FALSE;
  }
  fakeSetEnv(lpName, lpValue);
  return TRUE;
}

}  // extern "C"
