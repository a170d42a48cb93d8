// qrninfo --check: what in this set-up makes the library misbehave, in the words of the
// people who support it, each finding with its fix; and the snapshot of the machine that the
// checks decide from.
#pragma once

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doctor/fix_gate.h"
#include "doctor/own_setup.h"
#include "doctor/package_records.h"
#include "doctor/registry_views.h"
#include "doctor/search_folders.h"
#include "doctor/stored_environment.h"
#include "report/copies_report.h"
#include "report/env_diff.h"
#include "report/registration_spelling.h"

enum Severity { SEVERITY_WARNING, SEVERITY_NOTE };

// The families of checks, in the order their findings are listed and summed up.
enum FindingFamily {
  FAMILY_LIBRARY_SET_UP,  // the library's own set-up: its files, its path, its root
  FAMILY_SEARCH_PATH,     // PATH: what the loader's search meets, who may write there, its room
  FAMILY_REGISTRATIONS,   // the installed copies' registrations and the library's lookup
  FAMILY_CLASS_PATH,      // CLASSPATH: the product's archives and its room
  FAMILY_COUNT,
};

// Where an entry of PATH or CLASSPATH that a finding names is kept, so that it can say which
// value to change (the JSON field "store").
enum FindingStore {
  FINDING_STORE_MACHINE,  // the machine's stored value (HKLM\...\Session Manager\Environment)
  FINDING_STORE_USER,     // the user's stored value (HKCU\Environment)
  FINDING_STORE_PROCESS,  // the process's value before the load, in neither stored value
  FINDING_STORE_LOAD,     // put there by the load itself
};

// One principal's rights over one folder that a finding covers (the JSON field "grants"): a
// finding on who may write in the folders searched names every folder its fix cures.
struct FindingGrant {
  std::wstring path;       // the folder: as the load put it on the variable, or the root
  std::wstring variable;   // L"PATH" or L"CLASSPATH"; empty for the install root
  bool missing = false;    // no such folder: the rights are over `examined`, where it may be made
  std::wstring examined;   // the folder whose owner and DACL were read
  std::wstring principal;  // its name and SID, for a person
  std::string sid;
  uint32_t rights = 0;  // of FOLDER_WRITE_RIGHTS (folder_access.h); 0 for an owner alone
  bool owner = false;
  bool inherited = false;
};

// Wide, with the facts in it as the system gave them (control characters shown as \xHH);
// UTF-8 only where it is written. The readable texts are for people; the fields after them
// hold the same facts apart, for scripts, each set only where it applies (absent from the
// JSON otherwise), as the system gave them.
struct Finding {
  const char *code;  // stable: support notes and scripts refer to it
  Severity severity;
  std::wstring problem;  // what is wrong, one short sentence
  std::wstring subject;  // the entry or the folder concerned
  std::wstring fix;      // one command, or one sentence
  // Shown with --verbose (and always in the JSON): the reasons, the alternatives and the
  // caveats of this finding's fix, one sentence each. What holds for every finding of the
  // code is its explanation (qrninfo --explain CODE).
  std::vector<std::wstring> details;
  FindingFamily family = FAMILY_LIBRARY_SET_UP;  // set by decideFindings

  Finding(const char *code, Severity severity, std::wstring problem, std::wstring subject,
          std::wstring fix)
      : code(code),
        severity(severity),
        problem(std::move(problem)),
        subject(std::move(subject)),
        fix(std::move(fix)) {}

  std::optional<std::wstring> path;      // the folder or file concerned
  std::optional<std::wstring> variable;  // L"PATH" or L"CLASSPATH"
  // The entry's position in the variable, from 1, as the person sees it: in the stored Path
  // that holds it, or in the process before the load (never a position after the load).
  std::optional<size_t> entry;
  std::optional<size_t> earlierEntry;  // an entry before it that the finding compares it with
  std::optional<FindingStore> store;   // where the entry is kept
  std::optional<std::wstring> copy;    // the registered copy concerned, by its name
  std::vector<std::wstring> copies;    // further copies concerned (affected, or sharing it)
  std::optional<std::wstring> key;     // the registry key concerned, in full
  std::optional<uint32_t> errorCode;   // the system's error code (2, 126, ...)
  std::optional<std::wstring> correctedValue;  // the value to store in place of the one found
  std::optional<std::wstring> command;         // the fix as a command the person can type
  // --all: the registered copy whose folder the finding was made on; absent for the copy
  // that qrninfo.exe belongs to.
  std::optional<std::wstring> checkedCopy;
  // Why the gate (fix_gate.h) gives the fix as advice without a command: JSON "refused".
  std::optional<std::wstring> refused;

  // For the gate, not printed: what the fix does beyond its command (an edit of a stored
  // Path, a file moved by hand), the root of the copy it is for where that is not the one
  // checked, and what to advise where the gate refuses it.
  std::vector<FixEffect> effects;
  std::optional<std::wstring> fixCopy;
  std::wstring advice;
  std::vector<FindingGrant> grants;  // every folder and principal the finding covers
};

// One of the product's DLLs where the loader's search meets it.
struct DllHit {
  std::wstring name;  // QRNINSTALL_ZUDUVED364.dll or QRNOSSE_ZUDUVED364.dll
  std::wstring path;
  std::wstring folder;
  bool systemFolder = false;
  size_t entry = 0;            // 0-based, of PATH before the load, when not in a system folder
  bool besideService = false;  // the folder holds QRNOSSE_ZUDUVED364.dll too
};

// The product's archives, as the library's class-path list looks for them under a root.
inline const wchar_t *const kProductArchives[5] = {L"java\\qrnjava.zip", L"java\\qrnjcc.jar",
                                                   L"java\\sqlj.zip", L"tools\\qrnXTrigger.jar",
                                                   L"java\\common.jar"};

// What the findings are decided from: one record of the machine, gathered once after the load,
// from which the checks decide alone (they read nothing of the platform, and none of them
// changes it). Texts are wide, as the system gives them, unless they say otherwise.
struct CheckFacts {
  std::wstring root;        // the library's module path without its last two components
  bool rootInAnsi = false;  // every character of the root has a form in the ANSI code page
  std::string ansiRoot;     // the root as the library reads it, when rootInAnsi
  UINT ansiCodePage = 0;
  // Before the load: what every program outside this copy's BIN gets; after: what this
  // copy's programs and what they start get.
  EnvChange path;
  EnvChange classPath;
  // The stored values, and which of their entries gave each entry before the load.
  StoredVariable storedPath;
  StoredVariable storedClassPath;
  std::vector<EntryOrigin> pathOrigins;       // one per path.beforeEntries
  std::vector<EntryOrigin> classPathOrigins;  // one per classPath.beforeEntries
  std::vector<bool> pathEntryIsFolder;        // one per path.beforeEntries
  std::vector<bool> classPathEntryExists;     // one per classPath.beforeEntries
  // Every product DLL a program outside BIN meets, in the loader's order: the system
  // folders, then PATH before the load (the program's own folder is not known here).
  std::vector<DllHit> outsideSearch;
  std::vector<std::wstring> systemFolders;
  bool binHoldsLibrary = false;
  bool binHoldsService = false;
  bool classPathListBuilt = false;
  std::string classPathList;  // the library's own list for the root, ANSI
  bool functionIsFolder = false;
  bool javaIsFolder = false;
  // qrninfo.exe runs from a folder that is no copy's BIN, without --dll: the folder above it
  // is no install root, and only that is said.
  bool toolOutsideCopy = false;
  // One per kProductArchives, under the root; of another copy (--all), up to the first of its
  // java folder that is there.
  std::vector<bool> archivePresent;
  CopiesReport copies;  // each registration with its spelling and its folder's facts
  std::vector<SearchFolder> searchFolders;
  OwnSetUp own;
  // The library did not load, and path and classPath hold what its load would make of them
  // (foreseen_load.h); the report's own values stay as the process has them.
  bool loadForeseen = false;
  std::vector<UnreadRegistration> unread;
  std::wstring ownDirectory;  // the folder of qrninfo.exe
  // The root by the share its mapped drive stands for (\\server\share\qrn for Z:\qrn), or "".
  std::wstring rootShare;
  // FUNCTION is a file: the free name to move it aside to (FUNCTION.old); "" otherwise.
  std::wstring functionAside;
  // The key (folder_keys.h) of every folder the checks compare, by its text as they name it;
  // a folder not among them is compared as text.
  std::unordered_map<std::wstring, std::string> folderKeys;
  // The first registration whose "QRN Path Name" names a folder, by that folder's key.
  std::unordered_map<std::string, size_t> registrationAtKey;
  // The keys of folders registered amiss: the corrected folder of a misspelt registration,
  // and the folder of one where the library never looks.
  std::unordered_set<std::string> amissKeys;
  // --all: the registered copy whose folder these facts are of; its library is not loaded
  // and the environment is not its programs'.
  std::wstring copyName;
  // --all: the facts of every other registered copy's folder, gathered with these (each
  // folder once); their registrations are these facts' own (see machineOf).
  std::vector<CheckFacts> others;
  // Set on another copy's facts while they are decided: the facts that hold the machine's
  // registrations.
  const CheckFacts *machine = nullptr;
  // What no fix may touch on this machine, for the gate every fix passes.
  GateMachine gate;
  // The package's records of the copies it installed, which its maintenance goes by.
  std::vector<PackageRecord> packages;
};

// The largest value a variable can take, in characters, and the room that one more copy's
// load needs to find in PATH.
const size_t kVariableLimit = 32766;
const size_t kPathRoomWanted = 600;
