/*
 * Reads a variable as stored for the machine and for the user, and works out which stored entry
 * each entry of the process's value came from. readStoredVariable supplies the two lists,
 * originsOf matches them against the process, and the remaining functions turn an origin into
 * words for a person. Indexes are zero-based in the data and gain one only in the text.
 */
#include "doctor/stored_environment.h"

#include "report/env_diff.h"
#include "report/variable_expansion.h"
#include "text/wide_compare.h"

// These are the full key names; readStoredVariable spells the sub-keys itself, so the two must be
// changed together.
const wchar_t kMachineEnvironmentKey[] =
    L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const wchar_t kUserEnvironmentKey[] = L"HKEY_CURRENT_USER\\Environment";

namespace {

// The value stays unset when the key or value cannot be read or is not a string type. The 64-bit
// view is asked for whatever the bitness of the program.
StoredValue readValue(HKEY root, const wchar_t *subKey, const wchar_t *name) {
  StoredValue value;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return value;
  }
  DWORD type = REG_NONE;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // Registry strings may lack a terminating zero. For 10 bytes the buffer holds 7 characters and
    // the read is offered 12 bytes, so the last character stays zero. A value that has outgrown
    // this by the second call makes it fail, and the value counts as unset.
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, 0);
    DWORD size = (DWORD)((data.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, (BYTE *)data.data(), &size) == ERROR_SUCCESS) {
      value.set = true;
      value.type = type;
      value.raw = std::wstring(data.data());
      value.entries = storedEntriesOf(value.raw, type == REG_EXPAND_SZ, processVariable);
    }
  }
  RegCloseKey(key);
  return value;
}

}  // namespace

StoredVariable readStoredVariable(const wchar_t *name) {
  StoredVariable stored;
  stored.machine =
      readValue(HKEY_LOCAL_MACHINE,
                L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", name);
  stored.user = readValue(HKEY_CURRENT_USER, L"Environment", name);
  return stored;
}

// For the process entries X, A, B, A with machine A, B and user A, the user's A takes the last
// entry, the machine's B and A take the third and second, and X keeps STORE_NONE.
std::vector<EntryOrigin> originsOf(const std::vector<std::wstring> &processEntries,
                                   const StoredVariable &stored) {
  // A program's value is the machine's entries, then the user's, with whatever started it
  // putting its own in front: matched from the end, the user's first, each stored entry
  // answers for the last process entry of its text that is not taken yet.
  std::vector<EntryOrigin> origins(processEntries.size());
  const struct {
    EntryStore store;
    const StoredValue *value;
  } stores[] = {{STORE_USER, &stored.user}, {STORE_MACHINE, &stored.machine}};
  size_t limit = processEntries.size();  // the user's stand behind the machine's
  for (const auto &s : stores) {
    size_t lowest = limit;
    const std::vector<std::wstring> &entries = s.value->entries;
    for (size_t k = entries.size(); k-- > 0;) {
      if (entries[k].empty()) continue;
      // The search starts below the last match, so matches keep the stored order. A stored entry
      // that is not found leaves lowest alone, and the one before it is tried over the same range.
      for (size_t i = lowest; i-- > 0;) {
        if (origins[i].store != STORE_NONE || !sameText(processEntries[i], entries[k])) continue;
        origins[i] = {s.store, k};
        lowest = i;
        break;
      }
    }
    // The machine's entries may match only in front of the first one claimed by the user. With no
    // user match the limit stays at the end.
    if (s.store == STORE_USER) limit = lowest;
  }
  return origins;
}

// Gives an empty string for STORE_NONE, so the callers here that build a sentence around the name
// test for that store first.
std::wstring storeName(const wchar_t *variable, EntryStore store) {
  // The stored name is "Path" whatever the process calls it.
  std::wstring name = sameText(variable, L"PATH") ? L"Path" : variable;
  if (store == STORE_MACHINE) return L"the machine's " + name;
  if (store == STORE_USER) return L"the user's " + name;
  return L"";
}

std::wstring entryPlace(const wchar_t *variable, size_t processIndex, const EntryOrigin &origin) {
  if (origin.store == STORE_NONE) {
    return L"entry " + std::to_wstring(processIndex + 1) + L" of " + variable +
           L" before the load, in neither stored " +
           (sameText(variable, L"PATH") ? L"Path" : variable);
  }
  return L"entry " + std::to_wstring(origin.index + 1) + L" of " +
         storeName(variable, origin.store);
}

// Two entries of one store share a phrase: machine indexes 2 and 5 give "entries 3 and 6 of the
// machine's Path". With both in no store, their positions in the process's value are used instead.
// Entries of different stores are each described in full.
std::wstring twoPlaces(const wchar_t *variable, size_t first, const EntryOrigin &firstOrigin,
                       size_t second, const EntryOrigin &secondOrigin) {
  if (firstOrigin.store != secondOrigin.store) {
    return entryPlace(variable, first, firstOrigin) + L" and " +
           entryPlace(variable, second, secondOrigin);
  }
  bool stored = firstOrigin.store != STORE_NONE;
  std::wstring numbers = L"entries " + std::to_wstring((stored ? firstOrigin.index : first) + 1) +
                         L" and " + std::to_wstring((stored ? secondOrigin.index : second) + 1) +
                         L" of ";
  if (stored) return numbers + storeName(variable, firstOrigin.store);
  return numbers + variable + L" before the load, in neither stored " +
         (sameText(variable, L"PATH") ? L"Path" : variable);
}

// Any store but STORE_USER leads to the system list, STORE_NONE included, so the advice fits only
// an entry whose store is known.
std::wstring howToEdit(const wchar_t *variable, EntryStore store) {
  std::wstring list = store == STORE_USER ? L"User variables" : L"System variables";
  std::wstring name = sameText(variable, L"PATH") ? L"Path" : variable;
  std::wstring text = L"in System Properties (sysdm.cpl), Advanced, Environment Variables, " +
                      list + L", " + name + L", Edit";
  if (name == L"Path") text += L" (not with setx, which cuts Path at 1,024 characters)";
  return text;
}
