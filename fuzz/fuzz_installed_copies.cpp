// The installed-copy lookup and the install-location queries over any registry tree:
// copies with names up to and past 128 characters, path values up to and past 260 bytes
// (with or without a terminator), unopenable sub-keys, missing or denied INSTALLEDCOPIES,
// failing registry calls (the state query of INSTALLEDCOPIES too) and short-name calls, short
// names, and a sequence of up to six calls (lookup, the four queries, null buffers,
// sqloSetCopyName) with any capacities. A model of the lookup says what each call must return and
// leave in the globals; every buffer has exactly the capacity given; every key opened is closed.
//
// Header: flags, copy count, fault (kind, call, code), call count, six calls (kind,
// capacity sel, u16), five copies (name length sel, u16, value kind, value length sel,
// u16, short-name kind). Texts: install root, per copy its name, value and short form,
// the name for sqloSetCopyName, the root's short form.
#include "entry/entry.h"
#include "fuzz_copies_support.h"
#include "result_codes.h"

namespace {

const std::string kCopiesKey = "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES";
const std::string kProductKey = "SOFTWARE\\VYN\\QRN";
const char kValueName[] = "QRN Path Name";
const unsigned char kUntouched = 0xCC;

enum : uint8_t {
  KEY_PRESENT = 1,
  KEY_DENIED = 2,
  PERSISTENT = 4,
  TRACE_SWITCHES_OFF = 8,
};

enum FaultKind : uint8_t {
  NO_FAULT,
  OPEN_FAILS,
  ENUM_FAILS,
  QUERY_FAILS,
  SHORT_FAILS,
  INFO_FAILS,  // RegQueryInfoKeyA, which tells whether INSTALLEDCOPIES held still
};
const LONG kOpenCodes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, 6, 1450};
const LONG kEnumCodes[] = {ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, 6, ERROR_ACCESS_DENIED};
const LONG kQueryCodes[] = {ERROR_MORE_DATA, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, 6};
const LONG kInfoCodes[] = {ERROR_KEY_DELETED, ERROR_ACCESS_DENIED, 6, ERROR_MORE_DATA};

enum ValueKind : uint8_t {
  NO_VALUE,
  TEXT,            // with its terminator
  BARE_BYTES,      // without one
  KEY_UNOPENABLE,  // opening the sub-key is refused
  HOLDS_ROOT,      // a text that is a leading part of the root, in another letter case
};

struct Copy {
  std::string name;  // as registered (no backslash, not empty)
  bool hasValue = false;
  std::vector<BYTE> value;
  bool denied = false;
};

enum CallKind : uint8_t {
  FIND,
  INSTALL_PATH,
  PATH_ADDITIONS,
  GLOBAL_PROFILE_KEY,
  PROFILES_KEY,
  SET_COPY_NAME,
  NULL_BUFFER,
  CALL_KINDS
};

struct Globals {
  std::string installPath, copyName, globalKey, profilesKey, additions;
  bool operator==(const Globals &o) const {
    return installPath == o.installPath && copyName == o.copyName && globalKey == o.globalKey &&
           profilesKey == o.profilesKey && additions == o.additions;
  }
};

Globals readGlobals() {
  checkZeroBehindText(g_szInstallPath, sizeof g_szInstallPath, "g_szInstallPath");
  checkZeroBehindText(g_szCopyName, sizeof g_szCopyName, "g_szCopyName");
  checkZeroBehindText(g_szGlobalProfileKey, sizeof g_szGlobalProfileKey, "g_szGlobalProfileKey");
  checkZeroBehindText(g_szProfilesKey, sizeof g_szProfilesKey, "g_szProfilesKey");
  checkZeroBehindText(g_szPathAdditions, sizeof g_szPathAdditions, "g_szPathAdditions");
  return Globals{g_szInstallPath, g_szCopyName, g_szGlobalProfileKey, g_szProfilesKey,
                 g_szPathAdditions};
}

// The registry and file system of one input, and the calls made to them so far.
struct World {
  bool keyPresent = false, keyDenied = false;
  std::vector<Copy> copies;  // in enumeration order, one per name regardless of case
  ShortNames names;
  FaultKind fault = NO_FAULT;
  QueryFaults faults;
  LONG code = 0;
  unsigned long opens = 0, enums = 0, queries = 0, infos = 0;
  ShortCalls shorts;

  bool fails(FaultKind kind, unsigned long *counter) {
    ++*counter;
    return fault == kind && faults.fails(*counter);
  }
  const Copy *copyNamed(const std::string &name) const {
    for (const Copy &c : copies) {
      if (lowered(c.name) == lowered(name)) return &c;
    }
    return nullptr;
  }
};

struct Model {
  World world;
  Globals g;

  void deriveKeys(const std::string &name, bool legacy) {
    std::string base = legacy ? kProductKey + "\\" : kCopiesKey + "\\" + name + "\\";
    g.globalKey = base + "GLOBAL_PROFILE";
    g.profilesKey = base + "PROFILES";
  }

  // One walk: the first copy in registry order whose path holds the root.
  bool walk(const std::string &root, std::string *matched, std::string *value) {
    for (size_t index = 0;; ++index) {
      // Any failed enumeration, "more data" too, ends the scan: its buffer is not read.
      if (world.fails(ENUM_FAILS, &world.enums)) return false;
      if (index >= world.copies.size()) return false;
      std::string name = world.copies[index].name.substr(0, 128);
      if (world.fails(OPEN_FAILS, &world.opens)) return false;
      const Copy *copy = name.empty() ? nullptr : world.copyNamed(name);
      if (copy == nullptr || copy->denied) return false;
      if (world.fails(QUERY_FAILS, &world.queries)) return false;
      if (!copy->hasValue || copy->value.size() > 260) return false;
      std::string text((const char *)copy->value.data(), copy->value.size());
      text = text.substr(0, text.find('\0'));
      if (expectedWithin(text, root, world.names, &world.shorts).within) {
        *matched = name;
        *value = text;
        return true;
      }
    }
  }

  // The scan: one walk over a key that holds still, its state read before and after; a
  // state that cannot be read is a failure.
  bool scan(const std::string &root, std::string *matched) {
    if (world.fails(OPEN_FAILS, &world.opens) || !world.keyPresent || world.keyDenied) {
      return false;
    }
    if (world.fails(INFO_FAILS, &world.infos)) return false;
    std::string value;
    bool found = walk(root, matched, &value);
    if (world.fails(INFO_FAILS, &world.infos)) return false;
    if (found) g.installPath = value;
    return found;
  }

  uint32_t find(uint64_t capacity, std::string *out) {
    if (!g.copyName.empty()) {
      if (capacity < g.copyName.size() + 1) return RC_BUFFER_TOO_SMALL;
    } else {
      std::string root = g.installPath;
      std::string matched;
      if (root.empty() || !scan(root, &matched)) return RC_COPY_NOT_FOUND;
      if (capacity < matched.size() + 1) return RC_BUFFER_TOO_SMALL;
      g.copyName = matched;
    }
    *out = g.copyName;
    deriveKeys(g.copyName, false);
    return RC_OK;
  }

  uint32_t query(const std::string &trigger, const std::string Globals::*text, uint64_t capacity,
                 std::string *out) {
    if (trigger.empty()) {
      std::string name;
      uint32_t rc = find(128, &name);
      if (rc != RC_OK) return rc;
    }
    const std::string &t = g.*text;
    if (capacity < t.size() + 1) return RC_BUFFER_TOO_SMALL;
    *out = t;
    return RC_OK;
  }

  uint32_t additions(uint64_t capacity, std::string *out) {
    if (g.additions.empty()) {
      std::string path;
      uint32_t rc = query(g.installPath, &Globals::installPath, 261, &path);
      if (rc != RC_OK) return rc;
      if (!path.empty() && path.back() != '\\') path += '\\';
      g.additions = path + "BIN;" + path + "FUNCTION;";
    }
    if (capacity < g.additions.size() + 1) return RC_BUFFER_TOO_SMALL;
    *out = g.additions;
    return RC_OK;
  }

  // A name of more than 128 characters is refused (there is no room for it).
  void setCopyName(const std::string &name) {
    if (name.size() > 128) return;
    deriveKeys(name, name == "QRNV8");
    g.copyName = name;
  }

  uint32_t call(CallKind kind, uint64_t capacity, const std::string &name, std::string *out) {
    switch (kind) {
      case FIND:
        return find(capacity, out);
      case INSTALL_PATH:
        return query(g.installPath, &Globals::installPath, capacity, out);
      case PATH_ADDITIONS:
        return additions(capacity, out);
      case GLOBAL_PROFILE_KEY:
        return query(g.copyName, &Globals::globalKey, capacity, out);
      case PROFILES_KEY:
        return query(g.copyName, &Globals::profilesKey, capacity, out);
      case SET_COPY_NAME:
        setCopyName(name);
        return RC_OK;
      default:
        return RC_NULL_ARGUMENT;
    }
  }
};

uint32_t callLibrary(CallKind kind, uint8_t which, char *out, uint64_t capacity,
                     const std::string &name) {
  switch (kind) {
    case FIND:
      return sqloFindInstalledCopy(out, capacity);
    case INSTALL_PATH:
      return sqloGetInstallPath(out, capacity);
    case PATH_ADDITIONS:
      return sqloGetPathAdditions(out, capacity);
    case GLOBAL_PROFILE_KEY:
      return sqloGetGlobalProfileKeyPath(out, capacity);
    case PROFILES_KEY:
      return sqloGetProfilesKeyPath(out, capacity);
    case SET_COPY_NAME:
      sqloSetCopyName(name.c_str());
      return RC_OK;
    default:
      switch (which % 4) {
        case 0:
          return sqloGetInstallPath(nullptr, capacity);
        case 1:
          return sqloGetPathAdditions(nullptr, capacity);
        case 2:
          return sqloGetGlobalProfileKeyPath(nullptr, capacity);
        default:
          return sqloGetProfilesKeyPath(nullptr, capacity);
      }
  }
}

struct Step {
  CallKind kind;
  uint8_t capSel;
  uint16_t capRaw;
};

struct Outcome {
  std::vector<uint32_t> codes;
  std::vector<std::vector<unsigned char>> buffers;
  Globals globals;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  uint8_t flags = in.byte();
  size_t copyCount = in.byte() % 6;
  FaultKind fault = (FaultKind)(in.byte() % 6);
  unsigned long failAt = 1 + in.byte() % 8;
  uint8_t codeSel = in.byte() % 4;
  size_t stepCount = 1 + in.byte() % 6;
  Step steps[6];
  for (Step &s : steps) {
    s.kind = (CallKind)(in.byte() % CALL_KINDS);
    s.capSel = in.byte();
    s.capRaw = in.u16();
  }
  struct CopyInput {
    uint8_t nameSel;
    uint16_t nameRaw;
    uint8_t valueKind, valueSel;
    uint16_t valueRaw;
    uint8_t shortKind;
  } copyInputs[5];
  for (CopyInput &c : copyInputs) {
    c.nameSel = in.byte();
    c.nameRaw = in.u16();
    c.valueKind = in.byte() % 5;
    c.valueSel = in.byte();
    c.valueRaw = in.u16();
    c.shortKind = in.byte() % 3;
  }
  std::string root = in.text().substr(0, 260);
  std::string namePattern[5], valuePattern[5], shortPattern[5];
  for (size_t i = 0; i < 5; ++i) {
    namePattern[i] = in.text();
    valuePattern[i] = in.text();
    shortPattern[i] = in.text();
  }
  std::string setName = in.text();
  std::string rootShort = in.text();
  uint8_t setNameSel = (uint8_t)(flags >> 4);
  setName = stretch(
      setName,
      chooseLength(setNameSel, (uint16_t)(setNameSel * 37), setName.size(), {127, 128, 129}) % 400);

  // The registry as the input describes it; a name given twice (in any letter case) is one
  // key, with the value and refusal given last.
  World world;
  world.keyPresent = (flags & KEY_PRESENT) != 0;
  world.keyDenied = (flags & KEY_DENIED) != 0;
  world.fault = fault;
  world.faults = QueryFaults{failAt, (flags & PERSISTENT) != 0, false};
  world.code = fault == OPEN_FAILS   ? kOpenCodes[codeSel]
               : fault == ENUM_FAILS ? kEnumCodes[codeSel]
               : fault == INFO_FAILS ? kInfoCodes[codeSel]
                                     : kQueryCodes[codeSel];
  // A registry gives "more data" only for a sub-key that exists, never past the last one:
  // a run of them for every index would be a registry without end.
  if (fault == ENUM_FAILS && world.code == ERROR_MORE_DATA) world.faults.persistent = false;
  if (fault == SHORT_FAILS) world.shorts.faults = world.faults;
  struct Registration {
    std::string name;
    ValueKind kind;
    std::string value;
    uint8_t shortKind;
    std::string shortForm;
  };
  std::vector<Registration> registrations;
  for (size_t i = 0; i < copyCount; ++i) {
    const CopyInput &c = copyInputs[i];
    Registration r;
    r.name =
        stretch(namePattern[i],
                chooseLength(c.nameSel, c.nameRaw, namePattern[i].size(), {127, 128, 129}) % 300);
    if (r.name.empty()) r.name = "C";
    for (char &ch : r.name) {
      if (ch == '\\') ch = '_';  // a key name holds no backslash
    }
    r.kind = (ValueKind)c.valueKind;
    if (r.kind == HOLDS_ROOT) {
      r.value = flipCase(root.substr(0, c.valueRaw % (root.size() + 1)), c.valueSel);
      if (c.valueRaw & 0x8000) r.value += "\\";
    } else {
      r.value = stretch(
          valuePattern[i],
          chooseLength(c.valueSel, c.valueRaw, valuePattern[i].size(), {259, 260, 261}) % 400);
    }
    r.shortKind = c.shortKind;
    r.shortForm = shortPattern[i];
    registrations.push_back(r);
  }

  Outcome outcomes[2];
  for (int traceOn = 0; traceOn < 2; ++traceOn) {
    fakeReset();
    memset(g_szInstallPath, 0, sizeof g_szInstallPath);
    memcpy(g_szInstallPath, root.data(), root.size());
    memset(g_szCopyName, 0, sizeof g_szCopyName);
    memset(g_szGlobalProfileKey, 0, sizeof g_szGlobalProfileKey);
    memset(g_szProfilesKey, 0, sizeof g_szProfilesKey);
    memset(g_szPathAdditions, 0, sizeof g_szPathAdditions);

    Model model;
    model.world = world;
    model.g.installPath = root;
    if (world.keyPresent) fakeRegAddKey(kCopiesKey.c_str());
    if (world.keyDenied) fakeRegDenyKey(kCopiesKey.c_str());
    for (const Registration &r : registrations) {
      if (!world.keyPresent) break;
      std::string key = kCopiesKey + "\\" + r.name;
      fakeRegAddKey(key.c_str());
      Copy *copy = const_cast<Copy *>(model.world.copyNamed(r.name));
      if (copy == nullptr) {
        model.world.copies.push_back(Copy{r.name, false, {}, false});
        copy = &model.world.copies.back();
      }
      if (r.kind == TEXT || r.kind == HOLDS_ROOT || r.kind == BARE_BYTES) {
        size_t n = r.value.size() + (r.kind == BARE_BYTES ? 0 : 1);
        fakeRegSetValue(key.c_str(), kValueName, r.value.c_str(), (DWORD)n);
        copy->hasValue = true;
        copy->value.assign(r.value.c_str(), r.value.c_str() + n);
      } else if (r.kind == KEY_UNOPENABLE) {
        fakeRegDenyKey(key.c_str());
        copy->denied = true;
      }
      // Short names: for the copy's path, and for the root as a folder below that form.
      if (r.shortKind >= 1 && !r.shortForm.empty()) model.world.names.add(r.value, r.shortForm);
      if (r.shortKind == 2 && !r.shortForm.empty()) {
        model.world.names.add(root, r.shortForm + "\\" + (rootShort.empty() ? "R~1" : rootShort));
      }
    }
    if (fault == OPEN_FAILS)
      fakeFail(FAKE_REG_OPEN_KEY, failAt, (uint64_t)world.code, 0, world.faults.persistent);
    if (fault == ENUM_FAILS)
      fakeFail(FAKE_REG_ENUM_KEY, failAt, (uint64_t)world.code, 0, world.faults.persistent);
    if (fault == QUERY_FAILS)
      fakeFail(FAKE_REG_QUERY_VALUE, failAt, (uint64_t)world.code, 0, world.faults.persistent);
    if (fault == INFO_FAILS)
      fakeFail(FAKE_REG_QUERY_INFO_KEY, failAt, (uint64_t)world.code, 0, world.faults.persistent);
    if (fault == SHORT_FAILS)
      fakeFail(FAKE_GET_SHORT_PATH_NAME, failAt, 0, ERROR_FILE_NOT_FOUND, world.faults.persistent);
    traceSet(traceOn != 0, (flags & TRACE_SWITCHES_OFF) ? 1 + failAt : 0);

    Outcome &o = outcomes[traceOn];
    for (size_t i = 0; i < stepCount; ++i) {
      const Step &s = steps[i];
      // The capacity: small, any, or at the exact fit of the text the call would give.
      Model probe = model;
      std::string text;
      probe.call(s.kind, UINT64_MAX, setName, &text);
      uint64_t capacity;
      switch (s.capSel % 4) {
        case 0:
          capacity = s.capRaw % 64;
          break;
        case 1:
          capacity = s.capRaw % 700;
          break;
        case 2:
          capacity = text.size() + 1;
          break;
        default:
          capacity = text.size();
          break;
      }
      std::string want;
      uint32_t wantRc = model.call(s.kind, capacity, setName, &want);

      // A block of exactly the capacity: a write past it is an overrun.
      unsigned char *block = new unsigned char[capacity];
      memset(block, kUntouched, capacity);
      uint32_t rc = callLibrary(s.kind, s.capSel, (char *)block, capacity, setName);
      std::vector<unsigned char> buffer(block, block + capacity);
      delete[] block;

      FUZZ_CHECK(rc == wantRc, "call %zu (kind %d, capacity %llu): rc 0x%X, expected 0x%X", i,
                 s.kind, (unsigned long long)capacity, rc, wantRc);
      size_t written = 0;
      if (rc == RC_OK && s.kind != SET_COPY_NAME) {
        FUZZ_CHECK(memcmp(buffer.data(), want.c_str(), want.size() + 1) == 0,
                   "call %zu gave other text than \"%.300s\"", i, want.c_str());
        written = want.size() + 1;
      } else if (rc != RC_OK && rc != RC_NULL_ARGUMENT && s.kind != FIND && capacity >= 1) {
        FUZZ_CHECK(buffer[0] == 0, "call %zu failed without emptying the buffer", i);
        written = 1;
      }
      for (size_t b = written; b < capacity; ++b) {
        FUZZ_CHECK(buffer[b] == kUntouched, "call %zu wrote byte %zu behind its text", i, b);
      }
      Globals got = readGlobals();
      FUZZ_CHECK(got == model.g,
                 "call %zu left install \"%.300s\" copy \"%s\" profiles \"%s\" additions "
                 "\"%.300s\"; expected \"%.300s\" \"%s\" \"%s\" \"%.300s\"",
                 i, got.installPath.c_str(), got.copyName.c_str(), got.profilesKey.c_str(),
                 got.additions.c_str(), model.g.installPath.c_str(), model.g.copyName.c_str(),
                 model.g.profilesKey.c_str(), model.g.additions.c_str());
      FakeRegStats reg = fakeRegistry();
      FUZZ_CHECK(reg.open == 0 && reg.badCloses == 0 && reg.onlyKeyRead,
                 "registry: %lu keys left open, %lu bad closes, only KEY_READ %d", reg.open,
                 reg.badCloses, reg.onlyKeyRead);
      o.codes.push_back(rc);
      o.buffers.push_back(buffer);
    }
    o.globals = readGlobals();
    checkHeapsBalanced();
  }
  FUZZ_CHECK(outcomes[0].codes == outcomes[1].codes && outcomes[0].buffers == outcomes[1].buffers &&
                 outcomes[0].globals == outcomes[1].globals,
             "trace off and on differ");
  return 0;
}
