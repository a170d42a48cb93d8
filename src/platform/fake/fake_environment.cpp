// The process environment: GetEnvironmentVariableW and SetEnvironmentVariableW. Values are
// wide text, as the system keeps them; the 8-bit setters and getters for tests go through
// the code page.
#include <string.h>

#include <map>
#include <string>

#include "platform/fake/fake_internal.h"

namespace {
struct Variable {
  std::u16string value;
};
std::map<std::string, Variable> g_variables;  // by folded name
std::map<std::string, unsigned long> g_reads;
std::map<std::string, unsigned long> g_writes;
size_t g_longestWrite;

struct PendingChange {
  unsigned long callNo;
  std::string name;
  std::u16string value;
  bool active;
};
PendingChange g_change;

// Variable names are plain ASCII here.
std::string nameOf(LPCWSTR name) {
  std::string narrow;
  for (; *name != 0; ++name) narrow += (char)*name;
  return fakeFold(narrow.c_str());
}

size_t lengthOf(LPCWSTR text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}
}  // namespace

void fakeResetEnvironment() {
  g_variables.clear();
  g_reads.clear();
  g_writes.clear();
  g_longestWrite = 0;
  g_change = PendingChange{};
}

void fakeSetEnvW(const char *name, const std::u16string &value) {
  g_variables[fakeFold(name)].value = value;
}

void fakeSetEnv(const char *name, const char *value) {
  if (value == nullptr) {
    g_variables.erase(fakeFold(name));
  } else {
    fakeSetEnvW(name, fakeWiden(value));
  }
}

bool fakeHasEnv(const char *name) { return g_variables.count(fakeFold(name)) != 0; }

std::u16string fakeGetEnvW(const char *name) {
  auto it = g_variables.find(fakeFold(name));
  return it == g_variables.end() ? std::u16string() : it->second.value;
}

std::string fakeGetEnv(const char *name) { return fakeNarrow(fakeGetEnvW(name)); }

unsigned long fakeEnvReads(const char *name) { return g_reads[fakeFold(name)]; }
unsigned long fakeEnvWrites(const char *name) { return g_writes[fakeFold(name)]; }
size_t fakeLongestEnvWrite() { return g_longestWrite; }

void fakeChangeEnvBeforeRead(unsigned long callNo, const char *name, const char *value) {
  fakeChangeEnvBeforeRead(callNo, name, fakeWiden(value));
}

void fakeChangeEnvBeforeRead(unsigned long callNo, const char *name, const std::u16string &value) {
  g_change = PendingChange{callNo, name, value, true};
}

extern "C" {

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  const std::string name = nameOf(lpName);
  ++g_reads[name];
  if (g_change.active && fakeCalls(FAKE_GET_ENVIRONMENT) + 1 == g_change.callNo) {
    fakeSetEnvW(g_change.name.c_str(), g_change.value);
    g_change.active = false;
  }
  FakeFault fault;
  if (fakeTakeFault(FAKE_GET_ENVIRONMENT, &fault)) {
    SetLastError(fault.error);
    // A size that does not exceed the capacity would say the value fit, and the empty
    // buffer would rightly be taken as the value: no system reports that without writing.
    return fault.result == 0 ? 0 : nSize + (DWORD)fault.result;
  }
  auto it = g_variables.find(name);
  if (it == g_variables.end()) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // Characters, not bytes, in both directions.
  const std::u16string &value = it->second.value;
  if (value.size() >= nSize) return (DWORD)(value.size() + 1);  // the size needed
  // An empty value gives 0 and leaves the last error as it was.
  memcpy(lpBuffer, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
  return (DWORD)value.size();
}

BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  const std::string name = nameOf(lpName);
  ++g_writes[name];
  if (lpValue != nullptr && lengthOf(lpValue) > g_longestWrite) g_longestWrite = lengthOf(lpValue);
  FakeFault fault;
  if (fakeTakeFault(FAKE_SET_ENVIRONMENT, &fault)) {
    SetLastError(fault.error);
    return FALSE;
  }
  if (lpValue == nullptr) {
    g_variables.erase(name);
  } else {
    g_variables[name].value = std::u16string(lpValue, lengthOf(lpValue));
  }
  return TRUE;
}

}  // extern "C"
