// HKEY_LOCAL_MACHINE as a tree of keys with values, read through the Reg*A calls.
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/fake/fake_internal.h"

namespace {
// Answers registry reads from an in-memory tree that tests build and alter. Keys sit in one flat
// map by folded full path, each also listing its children's names, and the two must change
// together. A handle stands for a path and is looked up again at each use, so a deletion shows
// through handles already open. The Reg calls that take a fault first run the changes due, then
// take the fault, then resolve the handle, so a test can alter the tree just before a chosen call.
// fakeResetRegistry must run before anything else, as it creates the root.
const LONG kInvalidHandle = 6;  // ERROR_INVALID_HANDLE

const LONG kKeyDeleted = 1018;  // ERROR_KEY_DELETED

struct Key {
  std::vector<std::string> children;                // names as given, in the order they were added
  std::map<std::string, std::vector<BYTE>> values;  // by folded name
  // Checked when the key is opened and nowhere else: its name is still enumerated, and handles
  // opened earlier go on working.
  bool denied = false;
  uint64_t lastWrite = 0;  // in the fake's clock, which moves on with every change
};
std::map<std::string, Key> g_keys;           // by folded full path; "" is the root
std::map<uintptr_t, std::string> g_handles;  // open handle -> folded full path
uintptr_t g_nextHandle;
FakeRegStats g_stats;
uint64_t g_clock;

// A change to the tree that waits for a numbered call. With callNo 3 it runs before the third call
// of that kind, and with everyLater also before the fourth, the fifth and so on.
struct Change {
  FakeCall call;
  unsigned long callNo;
  bool everyLater;
  std::function<void()> change;
};
std::vector<Change> g_changes;

// Before a registry call is counted: the changes due at the number it is about to get.
void makeChangesDue(FakeCall call) {
  // Call numbers start at 1: after two counted calls, next is 3.
  unsigned long next = fakeCalls(call) + 1;
  // By index: a change may schedule another.
  for (size_t i = 0; i < g_changes.size(); ++i) {
    const Change &c = g_changes[i];
    if (c.call == call && (next == c.callNo || (c.everyLater && next > c.callNo))) {
      // Copied before it runs, because a change that schedules another may make g_changes grow and
      // move, which would destroy the function while it is executing.
      std::function<void()> change = c.change;
      change();
    }
  }
}

// Splits the 64-bit time into FILETIME's two halves. Clock 4 gives a low half of 0x1234567C and a
// high half of 0x01D00000, so a later change has a later time.
FILETIME fileTimeOf(uint64_t clock) {
  // Some day in 2015, then 100 ns for each change.
  uint64_t t = 0x01D0000012345678ull + clock;
  return FILETIME{(DWORD)t, (DWORD)(t >> 32)};
}

// An empty base is the root, which takes no backslash: "" and "A" give "A", then "A" and "B" give
// "A\B". A null or empty sub names the base itself.
std::string join(const std::string &base, const char *sub) {
  if (sub == nullptr || *sub == '\0') return base;
  return base.empty() ? std::string(sub) : base + "\\" + sub;
}

// Returns the key, creating it and its missing ancestors. On a fresh tree, "A\B" sets the root's
// time to 1, A's to 2 and then 3 when B joins it, and B's to 4. A key that exists is returned
// untouched, keeping the spelling it was first given.
Key &addKey(const std::string &path) {
  std::string folded = fakeFold(path.c_str());
  auto found = g_keys.find(folded);
  if (found != g_keys.end()) return found->second;
  size_t cut = path.rfind('\\');
  std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut);
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (!path.empty()) {
    // The reference outlasts the insertion below, since a std::map does not move its elements.
    Key &parentKey = addKey(parent);
    parentKey.children.push_back(name);
    parentKey.lastWrite = ++g_clock;
  }
  Key &key = g_keys[folded];
  key.lastWrite = ++g_clock;
  return key;
}

// Removes a key with everything under it, then its name from the parent's list. Takes a folded
// path; an unknown path and the root are left alone. Handles to the removed keys stay in
// g_handles, which is how keyOf tells a deleted key from an unknown handle.
void deleteKey(const std::string &folded) {
  auto it = g_keys.find(folded);
  if (it == g_keys.end() || folded.empty()) return;
  // Walks a copy, because each recursive call erases its own name from this key's list.
  for (const std::string &child : std::vector<std::string>(it->second.children)) {
    deleteKey(folded + "\\" + fakeFold(child.c_str()));
  }
  g_keys.erase(folded);
  size_t cut = folded.rfind('\\');
  std::string parent = cut == std::string::npos ? std::string() : folded.substr(0, cut);
  std::string name = cut == std::string::npos ? folded : folded.substr(cut + 1);
  Key &parentKey = g_keys[parent];
  std::vector<std::string> &children = parentKey.children;
  for (size_t i = 0; i < children.size(); ++i) {
    // The list holds names as given while name is already folded, so only the list's side needs
    // folding.
    if (fakeFold(children[i].c_str()) == name) {
      children.erase(children.begin() + (long)i);
      break;
    }
  }
  parentKey.lastWrite = ++g_clock;
}

// The key of a handle, or null with *error: an unknown handle, or a key deleted since it
// was opened.
Key *keyOf(HKEY hKey, std::string *path, LONG *error) {
  if (hKey == HKEY_LOCAL_MACHINE) {
    *path = "";
  } else {
    auto it = g_handles.find((uintptr_t)hKey);
    if (it == g_handles.end()) {
      *error = kInvalidHandle;
      return nullptr;
    }
    *path = it->second;
  }
  // Found by path, so a handle works again once a key of the same path has been added back.
  auto key = g_keys.find(*path);
  if (key == g_keys.end()) {
    *error = kKeyDeleted;
    return nullptr;
  }
  return &key->second;
}
}  // namespace

void fakeResetRegistry() {
  g_keys.clear();
  // The root has to exist: HKEY_LOCAL_MACHINE resolves to the empty path, and without this entry
  // it would count as a deleted key.
  g_keys[""] = Key{};
  g_handles.clear();
  // Starts above zero, so that an open handle is never null.
  g_nextHandle = 0x1000;
  g_stats = FakeRegStats{};
  // Starts true and turns false at the first open that asks for other access.
  g_stats.onlyKeyRead = true;
  g_clock = 0;
  g_changes.clear();
}

void fakeRegAddKey(const char *path) { addKey(path); }

void fakeRegDeleteKey(const char *path) { deleteKey(fakeFold(path)); }

void fakeRegChangeBeforeCall(FakeCall call, unsigned long callNo, std::function<void()> change,
                             bool everyLater) {
  g_changes.push_back(Change{call, callNo, everyLater, std::move(change)});
}

void fakeRegSetValue(const char *keyPath, const char *valueName, const void *data, DWORD size) {
  const BYTE *bytes = (const BYTE *)data;
  // Creates the key and its parents if they are missing, so a test need not add them first.
  Key &key = addKey(keyPath);
  key.values[fakeFold(valueName)] = std::vector<BYTE>(bytes, bytes + size);
  key.lastWrite = ++g_clock;
}

void fakeRegSetText(const char *keyPath, const char *valueName, const char *text) {
  // The terminator is stored as part of the data: "abc" becomes 4 bytes, and the queries report 4.
  fakeRegSetValue(keyPath, valueName, text, (DWORD)strlen(text) + 1);
}

void fakeRegDenyKey(const char *path) { addKey(path).denied = true; }

FakeRegStats fakeRegistry() {
  FakeRegStats stats = g_stats;
  // Counted at the time of asking from the handles not yet closed, so a leaked handle shows here.
  stats.open = g_handles.size();
  return stats;
}

extern "C" {

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult) {
  (void)ulOptions;
  // Noted before the fault is taken, so an open made to fail is checked as well.
  if (samDesired != KEY_READ) g_stats.onlyKeyRead = false;
  makeChangesDue(FAKE_REG_OPEN_KEY);
  FakeFault fault;
  if (fakeTakeFault(FAKE_REG_OPEN_KEY, &fault)) return (LONG)fault.result;
  std::string base;
  LONG error = ERROR_SUCCESS;
  // The predefined root needs no lookup and leaves base empty.
  if (hKey != HKEY_LOCAL_MACHINE && keyOf(hKey, &base, &error) == nullptr) return error;
  std::string path = fakeFold(join(base, lpSubKey).c_str());
  auto it = g_keys.find(path);
  if (it == g_keys.end()) return ERROR_FILE_NOT_FOUND;
  if (it->second.denied) return ERROR_ACCESS_DENIED;
  // Numbers are not used again before a reset, so a handle closed twice is counted as a bad close
  // and cannot hit a newer one.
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
  makeChangesDue(FAKE_REG_ENUM_KEY);
  FakeFault fault;
  if (fakeTakeFault(FAKE_REG_ENUM_KEY, &fault)) return (LONG)fault.result;
  std::string path;
  LONG error = ERROR_SUCCESS;
  Key *key = keyOf(hKey, &path, &error);
  if (key == nullptr) return error;
  // The index counts into the list as it stands now. If child 0 is deleted between two calls, the
  // old child 1 moves to 0 and a caller going on with index 1 misses it.
  if (dwIndex >= key->children.size()) return ERROR_NO_MORE_ITEMS;
  const std::string &name = key->children[dwIndex];
  // The size passed in counts the terminator and the size handed back does not: "Soft" needs 5 and
  // returns 4. When the room is too small the size is left as it was, so the caller learns no
  // needed length from it.
  if (name.size() + 1 > *lpcchName) {
    // Windows leaves the buffer undefined; Wine writes nothing into it, and so does this.
    return ERROR_MORE_DATA;
  }
  memcpy(lpName, name.c_str(), name.size() + 1);
  *lpcchName = (DWORD)name.size();
  if (lpftLastWriteTime != nullptr) {
    *lpftLastWriteTime = fileTimeOf(g_keys[fakeFold(join(path, name.c_str()).c_str())].lastWrite);
  }
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  (void)lpReserved;
  makeChangesDue(FAKE_REG_QUERY_INFO_KEY);
  FakeFault fault;
  if (fakeTakeFault(FAKE_REG_QUERY_INFO_KEY, &fault)) return (LONG)fault.result;
  std::string path;
  LONG error = ERROR_SUCCESS;
  Key *key = keyOf(hKey, &path, &error);
  if (key == nullptr) return error;
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) lpClass[0] = '\0';
  if (lpcchClass != nullptr) *lpcchClass = 0;
  if (lpcSubKeys != nullptr) *lpcSubKeys = (DWORD)key->children.size();
  if (lpcbMaxSubKeyLen != nullptr) {
    size_t longest = 0;
    // Lengths are without the terminator, so a caller has to add 1 for its enumeration buffer.
    for (const std::string &child : key->children) longest = std::max(longest, child.size());
    *lpcbMaxSubKeyLen = (DWORD)longest;
  }
  if (lpcbMaxClassLen != nullptr) *lpcbMaxClassLen = 0;
  if (lpcValues != nullptr) *lpcValues = (DWORD)key->values.size();
  if (lpcbMaxValueNameLen != nullptr || lpcbMaxValueLen != nullptr) {
    size_t longestName = 0, longestData = 0;
    for (const auto &value : key->values) {
      longestName = std::max(longestName, value.first.size());
      // Data sizes are in bytes as stored, so for text they already include the terminator.
      longestData = std::max(longestData, value.second.size());
    }
    if (lpcbMaxValueNameLen != nullptr) *lpcbMaxValueNameLen = (DWORD)longestName;
    if (lpcbMaxValueLen != nullptr) *lpcbMaxValueLen = (DWORD)longestData;
  }
  if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = fileTimeOf(key->lastWrite);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
  (void)lpReserved;
  makeChangesDue(FAKE_REG_QUERY_VALUE);
  FakeFault fault;
  if (fakeTakeFault(FAKE_REG_QUERY_VALUE, &fault)) return (LONG)fault.result;
  std::string path;
  LONG error = ERROR_SUCCESS;
  Key *key = keyOf(hKey, &path, &error);
  if (key == nullptr) return error;
  // A null name means the same as an empty one, the key's unnamed value.
  auto it = key->values.find(fakeFold(lpValueName ? lpValueName : ""));
  if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
  const std::vector<BYTE> &data = it->second;
  // The type is reported as text whatever bytes were stored.
  if (lpType != nullptr) *lpType = 1;  // REG_SZ
  // Without a data buffer this is a size query: it succeeds and copies nothing.
  if (lpData == nullptr || lpcbData == nullptr) {
    if (lpcbData != nullptr) *lpcbData = (DWORD)data.size();
    return ERROR_SUCCESS;
  }
  // Too small a buffer gets nothing written, but the size needed is reported so that the caller
  // can retry with it.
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
