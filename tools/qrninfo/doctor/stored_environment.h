// The environment as the machine stores it, and where an entry of a variable comes from:
// Windows builds a program's Path from the machine's stored Path followed by the user's,
// and a person changes those two, not the process. Reads only.
#pragma once

#include <windows.h>

#include <stddef.h>

#include <string>
#include <vector>

// One stored value: HKLM\...\Session Manager\Environment or HKCU\Environment.
struct StoredValue {
  bool set = false;
  DWORD type = REG_NONE;              // REG_SZ or REG_EXPAND_SZ as stored
  std::wstring raw;                   // as stored, %VAR% kept
  std::vector<std::wstring> entries;  // each expanded, as a program gets it
};

struct StoredVariable {
  StoredValue machine;
  StoredValue user;
};

extern const wchar_t kMachineEnvironmentKey[];  // HKLM\SYSTEM\...\Session Manager\Environment
extern const wchar_t kUserEnvironmentKey[];     // HKCU\Environment

StoredVariable readStoredVariable(const wchar_t *name);

enum EntryStore { STORE_NONE, STORE_MACHINE, STORE_USER };

// Where one entry of the variable before the load stands as the person sees it.
struct EntryOrigin {
  EntryStore store = STORE_NONE;
  size_t index = 0;  // 0-based, in the stored value's entries (or in the process's value)
};

// For each entry of the process's value, which stored entry gave it: each stored entry
// answers for one process entry at most, in order, matched from the end.
std::vector<EntryOrigin> originsOf(const std::vector<std::wstring> &processEntries,
                                   const StoredVariable &stored);

// "entry 3 of the machine's Path", "entry 2 of the user's Path", or "entry 5 of PATH
// before the load, in neither stored Path". processIndex is 0-based.
std::wstring entryPlace(const wchar_t *variable, size_t processIndex, const EntryOrigin &origin);

// Two places: "entries 2 and 7 of the machine's Path" when one value holds both, else
// each as entryPlace gives it, joined by "and".
std::wstring twoPlaces(const wchar_t *variable, size_t first, const EntryOrigin &firstOrigin,
                       size_t second, const EntryOrigin &secondOrigin);

// "the machine's Path", "the user's Path", or "" for an entry of neither.
std::wstring storeName(const wchar_t *variable, EntryStore store);

// How a person changes a stored variable: the dialog, and why not setx.
std::wstring howToEdit(const wchar_t *variable, EntryStore store);
