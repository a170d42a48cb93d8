// The one vetting step that every fix of qrninfo --check passes before it is printed or put in
// JSON: a table of what no fix may touch and of what no fix may put on the machine's Path.
// A fix the gate refuses is given as advice without a command. Plain C++ over texts, so that
// the host's tests decide it too; what the machine holds is gathered on Windows
// (fix_gate_findings.cpp).
#pragma once

#include <functional>
#include <string>
#include <vector>

// What a fix does to the machine, as the check that made it declares it, and as the gate
// reads it from the fix's command.
enum FixEffectKind {
  // Changes a folder: its permissions or owner, its name or place, a file or folder made,
  // renamed or moved in it.
  FIX_TOUCH,
  // A registration ("QRN Path Name", the package's record of its folder) comes to name it.
  FIX_REGISTER,
  // Removes a registry key with everything below it.
  FIX_DELETE_KEY,
  // Puts the folder on PATH: into a stored Path, or into the PATH that a launcher sets.
  FIX_PATH_ADD,
};

enum FixPathStore { FIX_PATH_MACHINE, FIX_PATH_USER, FIX_PATH_PROCESS };

struct FixEffect {
  FixEffectKind kind = FIX_TOUCH;
  std::wstring target;  // the folder, or the key as the fix's reg command names it
  // FIX_REGISTER: the registration whose "QRN Path Name" comes to name the folder, as the
  // reg command names its key; "" for the package's record of its folder.
  std::wstring key;
  FixPathStore store = FIX_PATH_MACHINE;  // FIX_PATH_ADD
  bool first = false;  // FIX_PATH_ADD: it becomes the first entry of the PATH programs get
  // FIX_PATH_ADD: the folder is on that stored Path already and only moves: nothing new is
  // added there (it may still become the first entry).
  bool moved = false;
};

FixEffect touchOf(const std::wstring &folder);
FixEffect pathAddOf(const std::wstring &folder, FixPathStore store, bool first);

// A registration of a copy as the gate knows it.
struct GateKey {
  std::wstring key;  // HKLM\SOFTWARE\VYN\QRN\INSTALLEDCOPIES\NAME, as a reg command names it
  bool folderKnown = false;  // its "QRN Path Name" was read
  std::wstring folder;
  bool folderExists = false;
  // The system said that nothing is there, from a drive or share that answers: where the read
  // got no answer, the folder may hold a copy, and the key is not deleted either.
  bool folderAbsent = false;
  // The value as it stands names `folder` for the library's lookup: so does a misspelling
  // that the lookup takes (a trailing dot, an 8.3 name), not one in quotes or with /.
  bool registers = false;
};

// What the machine holds, for the table's rows that depend on it.
struct GateMachine {
  // Each account's profile folder, and the folders that hold them (C:\Users).
  std::vector<std::wstring> profiles;
  // The Windows folder: it and everything below it (also as %SystemRoot% names it).
  std::vector<std::wstring> windows;
  // Program Files folders: themselves, not the copies in them.
  std::vector<std::wstring> programFiles;
  // Roots of the copies whose BIN holds the library: live copies.
  std::vector<std::wstring> copies;
  // The registrations, in the order the registry lists them (the lookup's order).
  std::vector<GateKey> keys;
  // Whether anyone besides the system and its administrators may write in the folder (or
  // create it, where it is missing); null: no one may.
  std::function<bool(const std::wstring &)> othersMayWrite;
};

struct GateVerdict {
  bool refused = false;         // the fix may not be given: it becomes advice without a command
  bool commandDropped = false;  // the fix stands, but its command is not the whole of it
  std::wstring reason;          // why, as a clause: "it would change C:\Users\ann, a profile"
};

// `command` is "" where the fix has none; `copyRoot` is the root of the copy the fix is for,
// whose own folders it may touch where they lie in a profile.
GateVerdict vetFix(const GateMachine &machine, const std::wstring &fix, const std::wstring &command,
                   const std::vector<FixEffect> &effects, const std::wstring &copyRoot);

// What a command does, as the gate reads it, part by part of a chain joined by &&. A part that
// is no command the gate knows sets *pUnknown: the gate gives no command it cannot read.
std::vector<FixEffect> commandEffects(const std::wstring &command, bool *pUnknown);

// The row of the table that a folder meets for FIX_TOUCH and FIX_REGISTER, as a clause
// ("C:\Users\ann is a profile folder"), or "" where a fix may touch it.
std::wstring untouchable(const GateMachine &machine, const std::wstring &folder,
                         const std::wstring &copyRoot);
