// HKEY_LOCAL_MACHINE as a tree of keys with values, read through the Reg*A calls.
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "platform/fake/fake_internal.h"

namespace {
const LONG kInvalidHandle = 6;  // ERROR_INVALID_HANDLE

struct Key {
  std::vector<std::string> children;                // names as given, in the order they were added
  std::map<std::string, std::vector<BYTE>> values;  // by folded name
  bool denied = false;
};
std::map<std::string, Key> g_keys;           // by folded full path; "" is the root
std::map<uintptr_t, std::string> g_handles;  // open handle -> folded full path
uintptr_t g_nextHandle;
FakeRegStats g_stats;

std::string join(const std::string &base, const char *sub) {
  if (sub == nullptr || *sub == '\0') return base;
  return base.empty() ? std::string(sub) : base + "\\" + sub;
}

Key &addKey(const std::string &path) {
  std::string folded = fakeFold(path.c_str());
  auto found = g_keys.find(folded);
  if (found != g_keys.end()) return found->second;
  size_t cut = path.rfind('\\');
  std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut);
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (!path.empty()) addKey(parent).children.push_back(name);
  return g_keys[folded];
}

Key *keyOf(HKEY hKey, std::string *path) {
  if (hKey == HKEY_LOCAL_MACHINE) {
    *path = "";
  } else {
    auto it = g_handles.find((uintptr_t)hKey);
    if (it == g_handles.end()) return nullptr;
    *path = it->second;
  }
  auto key = g_keys.find(*path);
  return key == g_keys.end() ? nullptr : &key->second;
}
}  // namespace

void fakeResetRegistry() {
  g_keys.clear();
  g_keys[""] = Key{};
  g_handles.clear();
  g_nextHandle = 0x1000;
  g_stats = FakeRegStats{};
  g_stats.onlyKeyRead = true;
}

void fakeRegAddKey(const char *path) { addKey(path); }

void fakeRegSetValue(const char *keyPath, const char *valueName, const void *data, DWORD size) {
  const BYTE *bytes = (const BYTE *)data;
  addKey(keyPath).values[fakeFold(valueName)] = std::vector<BYTE>(bytes, bytes + size);
}

void fakeRegSetText(const char *keyPath, const char *valueName, const char *text) {
  fakeRegSetValue(keyPath, valueName, text, (DWORD)strlen(text) + 1);
}

void fakeRegDenyKey(const char *path) { addKey(path).denied = true; }

FakeRegStats fakeRegistry() {
  FakeRegStats stats = g_stats;
  stats.open = g_handles.size();
  return stats;
}

extern "C" {

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult) {
  (void)ulOptions;
  if (samDesired != KEY_READ) g_stats.onlyKeyRead = false;
  FakeFault fault;
  if (fakeTakeFault(FAKE_REG_OPEN_KEY, &fault)) return (LONG)fault.result;
  std::string base;
  if (hKey != HKEY_LOCAL_MACHINE && keyOf(hKey, &base) == nullptr) return kInvalidHandle;
  std::string path = fakeFold(join(base, lpSubKey).c_str());
  auto it = g_keys.find(path);
  if (it == g_keys.end()) return ERROR_FILE_NOT_FOUND;
  if (it->second.denied) return ERROR_ACCESS_DENIED;
  uintptr_t handle = g_nextHandle++;
  g_handles[handle] = path;
  ++g_stats.opens;
  *phkResult = (HKEY)handle;
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  (void)lpReserved;
  (void)lpClass;
  (void)lpcchClass;
  FakeFault fault;
  if (fakeTakeFault(FAKE_REG_ENUM_KEY, &fault)) return (LONG)fault.result;
  std::string path;
  Key *key = keyOf(hKey, &path);
  if (key == nullptr) return kInvalidHandle;
  if (dwIndex >= key->children.size()) return ERROR_NO_MORE_ITEMS;
  const std::string &name = key->children[dwIndex];
  if (name.size() + 1 > *lpcchName) {
    // Windows leaves the buffer undefined; Wine writes nothing into it, and so does this.
    return ERROR_MORE_DATA;
  }
  memcpy(lpName, name.c_str(), name.size() + 1);
  *lpcchName = (DWORD)name.size();
  if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{0x12345678, 0x01D00000};
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
  (void)lpReserved;
  FakeFault fault;
  if (fakeTakeFault(FAKE_REG_QUERY_VALUE, &fault)) return (LONG)fault.result;
  std::string path;
  Key *key = keyOf(hKey, &path);
  if (key == nullptr) return kInvalidHandle;
  auto it = key->values.find(fakeFold(lpValueName ? lpValueName : ""));
  if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
  const std::vector<BYTE> &data = it->second;
  if (lpType != nullptr) *lpType = 1;  // REG_SZ
  if (lpData == nullptr || lpcbData == nullptr) {
    if (lpcbData != nullptr) *lpcbData = (DWORD)data.size();
    return ERROR_SUCCESS;
  }
  if (data.size() > *lpcbData) {
    *lpcbData = (DWORD)data.size();
    return ERROR_MORE_DATA;
  }
  if (!data.empty()) memcpy(lpData, data.data(), data.size());
  *lpcbData = (DWORD)data.size();
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
  if (g_handles.erase((uintptr_t)hKey) == 0) {
    ++g_stats.badCloses;
    return kInvalidHandle;
  }
  ++g_stats.closes;
  return ERROR_SUCCESS;
}

}  // extern "C"
