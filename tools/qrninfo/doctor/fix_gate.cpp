#include "doctor/fix_gate.h"

#include <wctype.h>

#include "doctor/folder_access.h"

namespace {

// A path as the rows compare it: / as \, without quotes, the \\?\ prefix or a trailing
// backslash (but for a drive's root, C:\).
std::wstring normal(std::wstring path) {
  while (!path.empty() && (path.front() == L' ' || path.front() == L'"')) path.erase(0, 1);
  while (!path.empty() && (path.back() == L' ' || path.back() == L'"')) path.pop_back();
  for (wchar_t &c : path) {
    if (c == L'/') c = L'\\';
  }
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.compare(0, 4, L"\\\\?\\") == 0) {
    path = path.substr(4);
  }
  while (path.size() > 1 && path.back() == L'\\' && !(path.size() == 3 && path[1] == L':')) {
    path.pop_back();
  }
  return path;
}

bool hasDrive(const std::wstring &path) {
  return path.size() >= 2 && iswalpha(path[0]) && path[1] == L':';
}

bool isShare(const std::wstring &path) { return path.compare(0, 2, L"\\\\") == 0; }

// \\server\share itself, with nothing below it.
bool isShareRoot(const std::wstring &path) {
  if (!isShare(path)) return false;
  size_t server = path.find(L'\\', 2);
  return server != std::wstring::npos && server > 2 &&
         path.find(L'\\', server + 1) == std::wstring::npos && server + 1 < path.size();
}

// Both normal.
bool within(const std::wstring &folder, const std::wstring &root) {
  return !root.empty() && folderWithin(folder, root);
}

bool same(const std::wstring &a, const std::wstring &b) { return within(a, b) && within(b, a); }

bool sameText(const std::wstring &a, const std::wstring &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (towupper(a[i]) != towupper(b[i])) return false;
  }
  return true;
}

// The library's own test of whether PATH already begins with its root: letters in either
// case, over the root's length.
bool beginsWith(const std::wstring &text, const std::wstring &prefix) {
  return !prefix.empty() && text.size() >= prefix.size() &&
         sameText(text.substr(0, prefix.size()), prefix);
}

std::wstring lower(std::wstring text) {
  for (wchar_t &c : text) c = (wchar_t)towlower(c);
  return text;
}

// A key as reg names it, with HKLM in full.
std::wstring normalKey(std::wstring key) {
  key = normal(key);
  if (lower(key.substr(0, 5)) == L"hklm\\") key = L"HKEY_LOCAL_MACHINE\\" + key.substr(5);
  return key;
}

// The innermost profile folder that holds the folder (an account's, not C:\Users), or null.
const std::wstring *profileHolding(const GateMachine &machine, const std::wstring &folder) {
  const std::wstring *found = nullptr;
  for (const std::wstring &profile : machine.profiles) {
    if (within(folder, normal(profile)) && (found == nullptr || profile.size() > found->size())) {
      found = &profile;
    }
  }
  return found;
}

bool inWindows(const GateMachine &machine, const std::wstring &folder) {
  for (const std::wstring &windows : machine.windows) {
    if (within(folder, normal(windows))) return true;
  }
  return false;
}

// Words split at spaces outside quotes, the quotes taken off.
std::vector<std::wstring> words(const std::wstring &text) {
  std::vector<std::wstring> found;
  std::wstring word;
  bool quoted = false;
  bool any = false;
  for (wchar_t c : text) {
    if (c == L'"') {
      quoted = !quoted;
      any = true;
    } else if (c == L' ' && !quoted) {
      if (any) found.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) found.push_back(word);
  return found;
}

std::wstring directoryPart(const std::wstring &path) {
  size_t at = path.find_last_of(L'\\');
  if (at == std::wstring::npos) return std::wstring();
  // C:\x: the drive's root, with its backslash.
  return at == 2 && hasDrive(path) ? path.substr(0, 3) : path.substr(0, at);
}

// One part of a chain: what it does, or false where the gate does not know it.
bool partEffects(const std::vector<std::wstring> &w, std::vector<FixEffect> *pEffects) {
  if (w.empty()) return false;
  std::wstring verb = lower(w[0]);
  if (verb == L"icacls") {
    if (w.size() < 2) return false;
    pEffects->push_back(touchOf(w[1]));
    return true;
  }
  if (verb == L"mkdir" || verb == L"md") {
    if (w.size() < 2) return false;
    for (size_t i = 1; i < w.size(); ++i) pEffects->push_back(touchOf(w[i]));
    return true;
  }
  if (verb == L"ren" || verb == L"rename") {
    // The new name is a name in the same folder, never a path.
    if (w.size() != 3 || w[2].find_first_of(L"\\/:") != std::wstring::npos) return false;
    pEffects->push_back(touchOf(directoryPart(normal(w[1]))));
    return true;
  }
  if (verb != L"reg" || w.size() < 3) return false;
  std::wstring action = lower(w[1]);
  std::wstring value;
  std::wstring data;
  bool hasValue = false;
  bool hasData = false;
  for (size_t i = 3; i + 1 < w.size(); ++i) {
    std::wstring option = lower(w[i]);
    if (option == L"/v") {
      value = w[i + 1];
      hasValue = true;
    } else if (option == L"/d") {
      data = w[i + 1];
      hasData = true;
    }
  }
  if (action == L"add") {
    // Only the values that name a copy's folder: the registration and the package's record.
    if (!hasValue || !hasData) return false;
    if (!sameText(value, L"QRN Path Name") && !sameText(value, L"InstallDir")) return false;
    FixEffect effect;
    effect.kind = FIX_REGISTER;
    effect.target = data;
    if (sameText(value, L"QRN Path Name")) effect.key = w[2];
    pEffects->push_back(effect);
    return true;
  }
  if (action == L"delete") {
    if (hasValue) return false;
    FixEffect effect;
    effect.kind = FIX_DELETE_KEY;
    effect.target = w[2];
    pEffects->push_back(effect);
    return true;
  }
  return false;
}

std::wstring keyRefusal(const GateMachine &machine, const std::wstring &key) {
  std::wstring wanted = normalKey(key);
  for (const GateKey &known : machine.keys) {
    if (!sameText(normalKey(known.key), wanted)) continue;
    if (!known.folderKnown) {
      return L"it would delete the key " + key +
             L", whose folder cannot be read and may hold an installed copy";
    }
    if (known.folderExists) {
      return L"it would delete the key " + key + L", whose folder " + known.folder +
             L" exists and may hold an installed copy";
    }
    if (!known.folderAbsent) {
      return L"it would delete the key " + key + L", whose folder " + known.folder +
             L" could not be looked at now (its drive or share did not answer, or the system "
             L"refused) and may hold an installed copy";
    }
    return std::wstring();
  }
  return L"it would delete the key " + key + L", which is no registration of a copy";
}

// A key's last part: the registration's name.
std::wstring keyName(const std::wstring &key) {
  std::wstring k = normal(key);
  size_t at = k.find_last_of(L'\\');
  return at == std::wstring::npos ? k : k.substr(at + 1);
}

// A folder is registered once: a second registration of it leaves its programs with
// whichever the registry lists first (ROOT_IN_SEVERAL_COPIES), and removing either may take
// a working copy's name and profile keys away. The other registrations count as they stand,
// and so does a misspelt one listed before this one: its own fix corrects it, and the lookup
// takes the first.
std::wstring duplicateRefusal(const GateMachine &machine, const FixEffect &effect) {
  if (effect.key.empty()) return std::wstring();
  std::wstring folder = normal(effect.target);
  std::wstring wanted = normalKey(effect.key);
  size_t own = machine.keys.size();
  for (size_t i = 0; i < machine.keys.size() && own == machine.keys.size(); ++i) {
    if (sameText(normalKey(machine.keys[i].key), wanted)) own = i;
  }
  // Its own value re-spelt where it names the folder already: no registration is added.
  if (own < machine.keys.size()) {
    const GateKey &self = machine.keys[own];
    if (self.folderKnown && self.registers && same(normal(self.folder), folder)) {
      return std::wstring();
    }
  }
  for (size_t i = 0; i < machine.keys.size(); ++i) {
    const GateKey &other = machine.keys[i];
    if (i == own || !other.folderKnown || !same(normal(other.folder), folder)) continue;
    if (!other.registers && i > own) continue;
    return L"it would make " + keyName(effect.key) + L" a second registration of " + folder +
           L", which the registration " + keyName(other.key) +
           (other.registers ? L" names already" : L" names once its own value is corrected") +
           L": " + keyName(effect.key) +
           L" is a duplicate of it, and a folder registered twice gives its programs whichever "
           L"the registry lists first (ROOT_IN_SEVERAL_COPIES)";
  }
  return std::wstring();
}

std::wstring pathAddRefusal(const GateMachine &machine, const FixEffect &effect,
                            const std::wstring &copyRoot) {
  std::wstring folder = normal(effect.target);
  // Moved forward where it stands already, it is searched earlier by every account: no
  // better than added. But for a folder of the copy the fix is for that others may write:
  // SEARCH_PATH_WRITABLE names it with the protection the package gives it, and nothing else
  // moves that copy's library in front.
  if (effect.store == FIX_PATH_MACHINE) {
    std::wstring verb = effect.moved ? L"it would move " : L"it would put ";
    std::wstring where = effect.moved ? L", forward in the machine's Path, which every account "
                                        L"and service searches"
                                      : L", on the machine's Path, which every account and "
                                        L"service searches";
    const std::wstring *profile = profileHolding(machine, folder);
    if (profile != nullptr) {
      return verb + folder + L", a folder of the profile " + *profile + where;
    }
    bool own = effect.moved && within(folder, normal(copyRoot));
    if (!own && !inWindows(machine, folder) && machine.othersMayWrite &&
        machine.othersMayWrite(folder)) {
      return verb + folder + L", a folder in which others than the administrators may write" +
             where;
    }
  }
  if (effect.first) {
    std::vector<std::wstring> roots = machine.copies;
    if (!copyRoot.empty()) roots.push_back(copyRoot);
    for (const std::wstring &root : roots) {
      std::wstring r = normal(root);
      if (r.size() == 3) r.pop_back();  // the library's root of a copy at C:\ is "C:"
      if (!beginsWith(folder, r)) continue;
      return L"it would make " + folder + L" the first entry of PATH, which then begins with " + r +
             L", a copy's root: that copy's library, once loaded, adds nothing to PATH and "
             L"CLASSPATH (no FUNCTION, no Java archives)";
    }
  }
  return std::wstring();
}

// Whether the fix, its command aside, says "if": one branch of it is no whole fix.
bool conditional(const std::wstring &fix, const std::wstring &command) {
  std::wstring text = lower(fix);
  size_t at = text.find(lower(command));
  if (at != std::wstring::npos) text.erase(at, command.size());
  text = L" " + text;
  for (wchar_t &c : text) {
    if (c == L';' || c == L',' || c == L':' || c == L'(') c = L' ';
  }
  return text.find(L" if ") != std::wstring::npos;
}

}  // namespace

FixEffect touchOf(const std::wstring &folder) {
  FixEffect effect;
  effect.kind = FIX_TOUCH;
  effect.target = folder;
  return effect;
}

FixEffect pathAddOf(const std::wstring &folder, FixPathStore store, bool first) {
  FixEffect effect;
  effect.kind = FIX_PATH_ADD;
  effect.target = folder;
  effect.store = store;
  effect.first = first;
  return effect;
}

std::vector<FixEffect> commandEffects(const std::wstring &command, bool *pUnknown) {
  std::vector<FixEffect> effects;
  *pUnknown = false;
  size_t start = 0;
  while (start <= command.size()) {
    size_t end = command.find(L"&&", start);
    std::wstring part =
        command.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // A single & or a pipe joins commands too: the gate would not see the rest.
    if (part.find_first_of(L"&|<>") != std::wstring::npos || !partEffects(words(part), &effects)) {
      *pUnknown = true;
    }
    if (end == std::wstring::npos) break;
    start = end + 2;
  }
  return effects;
}

std::wstring untouchable(const GateMachine &machine, const std::wstring &folder,
                         const std::wstring &copyRoot) {
  std::wstring t = normal(folder);
  if (t.empty()) return L"a path that names no folder";
  if (hasDrive(t) && (t.size() == 2 || t[2] != L'\\')) {
    return t + L", which without a backslash after " + t.substr(0, 2) +
           L" names the current folder of that drive, not the drive or a folder on it";
  }
  if (!hasDrive(t) && !isShare(t)) {
    return t + L", a relative path, whose folder depends on where the command runs";
  }
  if (t.size() == 3) return t + L", the root of a drive";
  if (isShareRoot(t)) return t + L", the root of a share";
  for (const std::wstring &windows : machine.windows) {
    if (within(t, normal(windows))) return t + L", a folder of Windows";
  }
  for (const std::wstring &programFiles : machine.programFiles) {
    if (same(t, normal(programFiles))) return t + L", the Program Files folder itself";
  }
  for (const std::wstring &profile : machine.profiles) {
    std::wstring p = normal(profile);
    if (same(t, p)) return t + L", a profile folder";
    if (within(p, t)) return t + L", which holds the profile folder " + p;
  }
  std::wstring own = normal(copyRoot);
  for (const std::wstring &copy : machine.copies) {
    std::wstring c = normal(copy);
    if (within(c, t) && !same(c, own)) return t + L", which holds the copy at " + c;
  }
  // In a profile, only a live copy's own folders: the rest is the person's.
  const std::wstring *profile = profileHolding(machine, t);
  if (profile != nullptr) {
    bool copyFolder = false;
    for (const std::wstring &copy : machine.copies) {
      std::wstring c = normal(copy);
      copyFolder = copyFolder || (within(t, c) && profileHolding(machine, c) != nullptr &&
                                  !same(c, normal(*profileHolding(machine, c))));
    }
    if (!copyFolder) return t + L", a folder of the profile " + *profile + L" that is no copy's";
  }
  return std::wstring();
}

GateVerdict vetFix(const GateMachine &machine, const std::wstring &fix, const std::wstring &command,
                   const std::vector<FixEffect> &effects, const std::wstring &copyRoot) {
  GateVerdict verdict;
  bool unknown = false;
  std::vector<FixEffect> all = effects;
  if (!command.empty()) {
    std::vector<FixEffect> read = commandEffects(command, &unknown);
    all.insert(all.end(), read.begin(), read.end());
  }
  auto refuse = [&](const std::wstring &reason) {
    verdict.refused = true;
    verdict.reason = reason;
    return verdict;
  };
  if (unknown) return refuse(L"its command holds a step that qrninfo cannot vet: " + command);
  for (const FixEffect &effect : all) {
    std::wstring why;
    switch (effect.kind) {
      case FIX_TOUCH:
        why = untouchable(machine, effect.target, copyRoot);
        if (!why.empty()) why = L"it would change " + why;
        break;
      case FIX_REGISTER:
        // The copy in the folder registered is the one the registration is for: not another
        // live copy (the copy qrninfo runs from may be another registration's).
        why = untouchable(machine, effect.target, effect.target);
        if (!why.empty()) {
          why = L"it would register " + why + L", as a copy's folder";
        } else {
          why = duplicateRefusal(machine, effect);
        }
        break;
      case FIX_DELETE_KEY:
        why = keyRefusal(machine, effect.target);
        break;
      case FIX_PATH_ADD:
        why = pathAddRefusal(machine, effect, copyRoot);
        break;
    }
    if (!why.empty()) return refuse(why);
  }
  if (command.empty()) return verdict;
  if (fix.find(command) == std::wstring::npos) {
    verdict.commandDropped = true;
    verdict.reason = L"the fix does not hold its command as it stands";
  } else if (conditional(fix, command)) {
    verdict.commandDropped = true;
    verdict.reason = L"the fix holds a condition, and the command is one branch of it";
  }
  return verdict;
}
