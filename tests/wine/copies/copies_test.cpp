// The installed-copy lookup against the real registry and file system, one scenario per
// process: the lookup keeps what it learns for the life of the process.
#include <windows.h>

#include <string>
#include <vector>

#include "copies/copies.h"
#include "install_tree.h"
#include "ossse_test.h"
#include "platform/trace.h"
#include "result_codes.h"
#include "wine_test.h"
// Last: it brings in the platform header.
#include "entry/entry.h"

namespace {

const char kCopiesKey[] = "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES";

// Copies that this process registered, removed again at its end.
std::vector<std::string> g_registered;

// The path is relative to HKEY_LOCAL_MACHINE: "QRNV8" gives
// SOFTWARE\VYN\QRN\INSTALLEDCOPIES\QRNV8.
std::string copyKey(const std::string &name) { return std::string(kCopiesKey) + "\\" + name; }

void unregisterCopy(const std::string &name) {
  // RegDeleteKeyA refuses a key that still has sub-keys, so the tree goes first. Both results are
  // ignored, because registerRaw calls this for names that are usually not registered.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, copyKey(name).c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, copyKey(name).c_str());
}

// A copy's sub-key; with a path value when pValue is given (size bytes of it).
bool registerRaw(const std::string &name, const void *pValue, DWORD size) {
  // RegCreateKeyExA would open an existing key with its values still in it. Deleting first makes a
  // null pValue really mean a copy without a path value.
  unregisterCopy(name);
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, copyKey(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // Noted as soon as the key exists, so that unregisterAll removes it even when writing the value
  // fails. A name registered twice is listed twice, and its second removal finds nothing.
  g_registered.push_back(name);
  LONG rc = ERROR_SUCCESS;
  if (pValue != nullptr) {
    // The size is handed over as given, so a caller can store text without its terminating NUL.
    rc = RegSetValueExA(key, "QRN Path Name", 0, REG_SZ, (const BYTE *)pValue, size);
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

bool registerCopy(const std::string &name, const std::string &path) {
  // The extra byte is the terminating NUL, which belongs to the size of a REG_SZ value: "C:\" is
  // written as 4 bytes.
  return registerRaw(name, path.c_str(), (DWORD)path.size() + 1);
}

void unregisterAll() {
  for (const std::string &name : g_registered) unregisterCopy(name);
  g_registered.clear();
}

void setRoot(const std::string &root) {
  // memcpy brings no NUL, so the zeroed array ends the text and keeps no tail of a longer earlier
  // root. The root must be shorter than the array.
  memset(g_szInstallPath, 0, sizeof g_szInstallPath);
  memcpy(g_szInstallPath, root.data(), root.size());
}

// Which of two sub-keys the registry enumerates first.
std::string enumeratedFirst(const std::string &a, const std::string &b) {
  HKEY key;
  std::string first;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCopiesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return first;
  }
  char name[256];
  // Passes over other copies on the machine until one of the two names turns up. The result is
  // empty when neither is listed or the key does not open, and otherwise has the spelling the
  // registry holds.
  for (DWORD i = 0; first.empty(); ++i) {
    // RegEnumKeyExA replaces the length with that of the name it read, so the full buffer size has
    // to be set again before each call.
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    if (_stricmp(name, a.c_str()) == 0 || _stricmp(name, b.c_str()) == 0) first = name;
  }
  RegCloseKey(key);
  return first;
}

// The exit value of the last record of a probe, in the stand-in trace service.
bool lastExitOf(uint32_t probe, uint64_t *pValue) {
  bool found = false;
  OssTraceRecord record;
  // Goes through the whole store, each match overwriting the one before, so the last one stays.
  // Without a match *pValue is not written, and the caller must look at the result first.
  for (uint32_t i = 0; ossTraceRecordAt(i, &record); ++i) {
    if (record.kind == OSS_TRACE_EXIT && record.probe == probe) {
      *pValue = record.exitValue;
      found = true;
    }
  }
  return found;
}

// Every sub-key name under INSTALLEDCOPIES, in the registry's order.
std::vector<std::string> registeredNames() {
  std::vector<std::string> names;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCopiesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return names;
  }
  // Has room for the 200-character names of the long-name scenarios, which the tests must see
  // uncut to check the listing order.
  char name[1024];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.push_back(name);
  }
  RegCloseKey(key);
  return names;
}

// A "QRN Path Name" value on INSTALLEDCOPIES itself, removed at the end of the process.
bool g_valueOnCopiesKey = false;

void setValueOnCopiesKey(const std::string &path) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCopiesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  // The flag only tells the scenario whether the write worked. unregisterAll deletes sub-keys and
  // does not touch this value, so whoever sets it must call removeValueOnCopiesKey.
  g_valueOnCopiesKey = RegSetValueExA(key, "QRN Path Name", 0, REG_SZ, (const BYTE *)path.c_str(),
                                      (DWORD)path.size() + 1) == ERROR_SUCCESS;
  RegCloseKey(key);
}

void removeValueOnCopiesKey() {
  HKEY key;
  // Opens the key and does not create it, so cleaning up leaves no INSTALLEDCOPIES key where there
  // was none.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCopiesKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return;
  }
  RegDeleteValueA(key, "QRN Path Name");
  RegCloseKey(key);
}

// The texts, or the numbers, of every record of a probe's point.
std::vector<std::string> pointTexts(uint32_t probe, uint32_t point) {
  std::vector<std::string> texts;
  OssTraceRecord record;
  for (uint32_t i = 0; ossTraceRecordAt(i, &record); ++i) {
    if (record.kind == OSS_TRACE_VAR && record.probe == probe && record.point == point) {
      // Takes the kept length and does not stop at a NUL, because pointCodes reads binary numbers
      // through this function. Only the first datum of a record is used.
      texts.emplace_back((const char *)record.data[0].bytes, record.data[0].kept);
    }
  }
  return texts;
}

std::vector<uint32_t> pointCodes(uint32_t probe, uint32_t point) {
  std::vector<uint32_t> codes;
  for (const std::string &text : pointTexts(probe, point)) {
    uint32_t code = 0;
    // Copies at most 4 bytes into a zeroed code, so a shorter datum leaves the remaining bytes
    // zero. Bytes 02 00 00 00 give 2, which is ERROR_FILE_NOT_FOUND.
    memcpy(&code, text.data(), text.size() < sizeof code ? text.size() : sizeof code);
    codes.push_back(code);
  }
  return codes;
}

void startTrace() {
  ossTraceSetBlock(1);
  // Emptied before the switch goes on, so that the store holds only what the following lookup
  // records.
  ossTraceClear();
  ossTraceSwitch(1);
}

// A copy whose name is longer than 128 characters, where Wine's enumeration into a buffer
// of 129 writes nothing. With the copy listed first and a path value on INSTALLEDCOPIES
// itself, the scan took the empty name and reported that key as a copy with no name; listed
// after another copy, it took that copy's name again. The name is used cut to 128.
void scenarioLongNameFirst() {
  removeValueOnCopiesKey();
  std::string base = freshDirectory("copies-long-first");
  ok(makeDirectories(base + "\\prod"), "the install tree should be made");
  // 13 characters and 187 more make 200; cut to 128, the name keeps the prefix and 115 of the As.
  const std::string longName = "QRNTEST_LONG_" + std::string(187, 'A');
  ok(registerCopy(longName, base), "a copy with a name of %u characters should register",
     (unsigned)longName.size());
  // This path holds the root set below. A scan that opened INSTALLEDCOPIES itself through an empty
  // name would therefore report a match, and the RC_COPY_NOT_FOUND check would fail.
  setValueOnCopiesKey(base);
  ok(g_valueOnCopiesKey, "INSTALLEDCOPIES should take a path value");
  std::vector<std::string> names = registeredNames();
  ok(!names.empty() && names[0] == longName, "the long-named copy should be listed first (of %u)",
     (unsigned)names.size());

  setRoot(base + "\\prod");
  startTrace();
  char name[128] = "untouched";
  uint32_t rc = sqloFindInstalledCopy(name, sizeof name);
  ossTraceSwitch(0);
  ok(rc == RC_COPY_NOT_FOUND, "the cut name opens no copy, result 0x%08X, copy name \"%s\"", rc,
     g_szCopyName);
  // Point 20 carries each name as the scan read it, and point 33 the error for a key that did not
  // open. The result code alone would not show which name was tried.
  std::vector<std::string> seen = pointTexts(PROBE_sqloScanInstalledCopies, 20);
  ok(seen.size() == 1 && seen[0] == longName.substr(0, 128),
     "the scan should see the name cut to 128 once, saw %u names, the first of %u characters",
     (unsigned)seen.size(), seen.empty() ? 0u : (unsigned)seen[0].size());
  std::vector<uint32_t> unopened = pointCodes(PROBE_sqloScanInstalledCopies, 33);
  ok(unopened.size() == 1 && unopened[0] == ERROR_FILE_NOT_FOUND,
     "the cut name should open nothing (point 33 with 2)");
  ok(strcmp(g_szInstallPath, (base + "\\prod").c_str()) == 0, "the root should stay, is %s",
     g_szInstallPath);
  // Left in place, the value would outlive this process and be there for the next scenario's scan.
  removeValueOnCopiesKey();
}

void scenarioLongNameAfterCopy() {
  std::string base = freshDirectory("copies-long-after");
  ok(makeDirectories(base + "\\prod") && makeDirectories(base + "\\other"),
     "the install tree should be made");
  const std::string longName = "QRNTEST_LONG_B" + std::string(186, 'B');
  // This path does not hold the root base\prod, so the scan has to go on to the second copy. That
  // one's path would hold it, but its name cut to 128 characters belongs to no key.
  ok(registerCopy("QRNTEST_LONG_A", base + "\\other"), "the other copy should register");
  ok(registerCopy(longName, base), "the long-named copy should register");
  std::vector<std::string> names = registeredNames();
  ok(names.size() >= 2 && names[0] == "QRNTEST_LONG_A" && names[1] == longName,
     "the other copy should be listed first, the long-named one second");

  setRoot(base + "\\prod");
  startTrace();
  char name[128] = "untouched";
  uint32_t rc = sqloFindInstalledCopy(name, sizeof name);
  ossTraceSwitch(0);
  ok(rc == RC_COPY_NOT_FOUND, "the cut name opens no copy, result 0x%08X", rc);
  std::vector<std::string> seen = pointTexts(PROBE_sqloScanInstalledCopies, 20);
  ok(seen.size() == 2 && seen[0] == "QRNTEST_LONG_A" && seen[1] == longName.substr(0, 128),
     "the scan should see the other copy, then the long name cut to 128; saw %u names, the "
     "second \"%.40s\"",
     (unsigned)seen.size(), seen.size() > 1 ? seen[1].c_str() : "");
}

void scenarioFindsHoldingCopy() {
  std::string base = freshDirectory("copies-find");
  ok(makeDirectories(base + "\\prod\\BIN") && makeDirectories(base + "\\other"),
     "the install tree should be made under %s", base.c_str());
  // The copy is registered with a trailing backslash and the root is set without one. The lookup
  // must see the same folder in both and then take over the registered spelling, backslash
  // included.
  std::string registered = base + "\\prod\\";
  ok(registerCopy("QRNTEST_FIND_OTHER", base + "\\other"), "the other copy should register");
  ok(registerCopy("QRNTEST_FIND_PROD", registered), "the copy should register");
  setRoot(base + "\\prod");

  char name[128];
  uint32_t rc = sqloFindInstalledCopy(name, sizeof name);
  ok(rc == RC_OK, "the lookup should succeed, result 0x%08X", rc);
  ok(strcmp(name, "QRNTEST_FIND_PROD") == 0, "the copy name should be handed out, is %s", name);
  ok(strcmp(g_szInstallPath, registered.c_str()) == 0,
     "the install root should be the registered path %s, is %s", registered.c_str(),
     g_szInstallPath);

  // The getters take no copy name: they answer from what the successful lookup left in the
  // process, so they have to come after it.
  char out[300];
  std::string key = copyKey("QRNTEST_FIND_PROD");
  rc = sqloGetGlobalProfileKeyPath(out, sizeof out);
  ok(rc == RC_OK && out == key + "\\GLOBAL_PROFILE", "global profile key 0x%08X %s", rc, out);
  rc = sqloGetProfilesKeyPath(out, sizeof out);
  ok(rc == RC_OK && out == key + "\\PROFILES", "profiles key 0x%08X %s", rc, out);
  rc = sqloGetInstallPath(out, sizeof out);
  ok(rc == RC_OK && out == registered, "install path 0x%08X %s", rc, out);
  rc = sqloGetPathAdditions(out, sizeof out);
  // The registered path already ends in a backslash, so the folder names are appended directly,
  // and each entry closes with a semicolon. FUNCTION is expected although this scenario makes only
  // BIN.
  std::string additions = registered + "BIN;" + registered + "FUNCTION;";
  ok(rc == RC_OK && out == additions, "PATH additions 0x%08X %s", rc, out);
}

void scenarioFirstEnumeratedWins() {
  std::string base = freshDirectory("copies-first");
  ok(makeDirectories(base + "\\prod"), "the install tree should be made");
  // Both hold the root; which one the registry lists first is the registry's business.
  ok(registerCopy("QRNTEST_FIRST_WIDE", base), "the wide copy should register");
  ok(registerCopy("QRNTEST_FIRST_CLOSE", base + "\\prod"), "the close copy should register");
  // The order is asked of the registry and not assumed. Only that order may decide: the close copy
  // equals the root and the wide one is its parent, but a tighter fit gives no preference.
  std::string first = enumeratedFirst("QRNTEST_FIRST_WIDE", "QRNTEST_FIRST_CLOSE");
  ok(!first.empty(), "the registry should list the copies");
  setRoot(base + "\\prod");

  char name[128];
  uint32_t rc = sqloFindInstalledCopy(name, sizeof name);
  ok(rc == RC_OK, "the lookup should succeed, result 0x%08X", rc);
  ok(_stricmp(name, first.c_str()) == 0, "the copy listed first (%s) should win, got %s",
     first.c_str(), name);
}

void scenarioShortFormRoot() {
  std::string base = freshDirectory("copies-short");
  std::string longDirectory = base + "\\Long Directory Name";
  ok(makeDirectories(longDirectory + "\\BIN"), "the install tree should be made");
  std::string shortDirectory = shortPathOf(longDirectory);
  std::string shortBin = shortPathOf(longDirectory + "\\BIN");
  // A volume can have short names switched off. Both forms would then be the same text, and the
  // checks below would say nothing about short forms.
  ok(!shortDirectory.empty() && _stricmp(shortDirectory.c_str(), longDirectory.c_str()) != 0,
     "the file system should give a different short form for %s, gives %s", longDirectory.c_str(),
     shortDirectory.c_str());
  ok(!shortBin.empty(), "the file system should give a short form for the BIN directory");

  ok(sqloPathIsWithin(longDirectory.c_str(), shortBin.c_str()) == 1, "%s should hold %s",
     longDirectory.c_str(), shortBin.c_str());
  // The same folder counts as within itself, here with a trailing backslash on one side and the
  // short form on the other.
  ok(sqloPathIsWithin((longDirectory + "\\").c_str(), shortDirectory.c_str()) == 1,
     "%s\\ should hold %s", longDirectory.c_str(), shortDirectory.c_str());
  // "Long" begins the text "Long Directory Name" but is not that folder, so a match must end at a
  // folder boundary.
  ok(sqloPathIsWithin((base + "\\Long").c_str(), shortBin.c_str()) == 0,
     "%s\\Long should not hold %s", base.c_str(), shortBin.c_str());

  ok(registerCopy("QRNTEST_SHORT", longDirectory), "the copy should register");
  // The root starts as the short form of BIN, one level below the registered folder. Success
  // therefore changes it twice over: to the long form, and up to the folder that was registered.
  setRoot(shortBin);
  char name[128];
  uint32_t rc = sqloFindInstalledCopy(name, sizeof name);
  ok(rc == RC_OK, "the lookup from the short form should succeed, result 0x%08X", rc);
  ok(strcmp(name, "QRNTEST_SHORT") == 0, "the copy name should be handed out, is %s", name);
  ok(strcmp(g_szInstallPath, longDirectory.c_str()) == 0,
     "the root should become the registered long form, is %s", g_szInstallPath);
}

void scenarioNoHoldingCopy() {
  std::string base = freshDirectory("copies-none");
  ok(makeDirectories(base + "\\prod2") && makeDirectories(base + "\\prod"),
     "the install tree should be made");
  ok(registerCopy("QRNTEST_NONE", base + "\\prod"), "the copy should register");
  ossTraceSetBlock(1);
  ossTraceClear();
  ossTraceSwitch(1);

  char name[128] = "untouched";
  // setRoot has not been called yet, so this lookup runs on an empty root, which must not match
  // the registered copy.
  uint32_t rc = sqloFindInstalledCopy(name, sizeof name);
  ok(rc == RC_COPY_NOT_FOUND, "an empty root should find nothing, result 0x%08X", rc);

  // "prod2" begins with the registered "prod", so a plain prefix comparison would wrongly match
  // here.
  setRoot(base + "\\prod2");
  rc = sqloFindInstalledCopy(name, sizeof name);
  ok(rc == RC_COPY_NOT_FOUND, "no copy should hold %s\\prod2, result 0x%08X", base.c_str(), rc);
  ok(strcmp(name, "untouched") == 0, "the caller's buffer should not be written");
  ok(strcmp(g_szInstallPath, (base + "\\prod2").c_str()) == 0, "the root should stay, is %s",
     g_szInstallPath);
  // Both lookups were traced into the same store; lastExitOf takes the latest scan exit in it.
  uint64_t scanExit = 0;
  ok(lastExitOf(PROBE_sqloScanInstalledCopies, &scanExit) && scanExit == 0x070F00B8ull,
     "the scan should end without a match, exit 0x%llX", (unsigned long long)scanExit);
  ossTraceSwitch(0);
}

void scenarioUnreadableCopyEndsScan() {
  std::string base = freshDirectory("copies-unreadable");
  ok(makeDirectories(base + "\\prod"), "the install tree should be made");
  ok(registerCopy("QRNTEST_UNREADABLE_Z_GOOD", base), "the good copy should register");
  // One character more than MAX_PATH. The size passed below is the string's length, so the value
  // is also stored without a NUL.
  std::string tooLong(261, 'a');
  struct Breakage {
    const char *label;
    const void *pValue;
    DWORD size;
  };
  const Breakage breakages[] = {
      {"no path value", nullptr, 0},
      {"a path value of 261 bytes", tooLong.data(), (DWORD)tooLong.size()},
  };
  // The good copy holds the root, so finding it would mean that the scan had gone past the broken
  // one. That conclusion needs the broken copy listed first, which each pass checks. Both passes
  // use the same key name, and registerRaw deletes the key of the pass before.
  for (const Breakage &b : breakages) {
    // Listed before the good copy in every order that sorts by name.
    ok(registerRaw("QRNTEST_UNREADABLE_A_BROKEN", b.pValue, b.size),
       "the broken copy should register (%s)", b.label);
    ok(enumeratedFirst("QRNTEST_UNREADABLE_A_BROKEN", "QRNTEST_UNREADABLE_Z_GOOD") ==
           "QRNTEST_UNREADABLE_A_BROKEN",
       "the broken copy should be listed first (%s)", b.label);
    setRoot(base + "\\prod");
    char name[128];
    uint32_t rc = sqloFindInstalledCopy(name, sizeof name);
    ok(rc == RC_COPY_NOT_FOUND, "the scan should end at the broken copy (%s), result 0x%08X",
       b.label, rc);
  }
}

void scenarioSetCopyName() {
  // This scenario registers no copy and sets no root, so the lookup further down has to succeed
  // from this name alone.
  sqloSetCopyName("QRNV8");
  char out[300];
  uint32_t rc = sqloGetGlobalProfileKeyPath(out, sizeof out);
  ok(rc == RC_OK && strcmp(out, "SOFTWARE\\VYN\\QRN\\GLOBAL_PROFILE") == 0,
     "legacy global profile key 0x%08X %s", rc, out);
  rc = sqloGetProfilesKeyPath(out, sizeof out);
  ok(rc == RC_OK && strcmp(out, "SOFTWARE\\VYN\\QRN\\PROFILES") == 0, "legacy profiles key %s",
     out);
  char name[128];
  // The call changes state as well as answering: the profiles key moves from
  // SOFTWARE\VYN\QRN\PROFILES to the one below INSTALLEDCOPIES\QRNV8. The legacy paths therefore
  // have to be checked before it.
  rc = sqloFindInstalledCopy(name, sizeof name);
  ok(rc == RC_OK && strcmp(name, "QRNV8") == 0, "a known copy needs no scan 0x%08X", rc);
  ok(strcmp(g_szProfilesKey, "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\QRNV8\\PROFILES") == 0,
     "the lookup should rebuild the key paths below INSTALLEDCOPIES, is %s", g_szProfilesKey);
}

// Under code page 932, in folders that do not exist (no short forms, so the texts are
// compared as given): the copy at ...\ア (83 41) does not hold ...\ヂ (83 61), whose trail
// byte once folded as the letter A; single-byte letters still fold.
void scenarioCp932TrailBytes() {
  // The scenario cannot choose the code page and must be started under 932; elsewhere the bytes 83
  // 41 need not form one character.
  ok(GetACP() == 932, "the ANSI code page should be 932, is %u", GetACP());
  std::string base = freshDirectory("copies-cp932");
  ok(registerCopy("QRNTEST_DBCS_A", base + "\\\x83\x41\\"), "the copy at ア should register");
  ok(registerCopy("QRNTEST_DBCS_B", base + "\\\x83\x61"), "the copy at ヂ should register");
  // The order gives the test its force: if the first copy matched by mistake, it would win before
  // the second was reached.
  ok(enumeratedFirst("QRNTEST_DBCS_A", "QRNTEST_DBCS_B") == "QRNTEST_DBCS_A",
     "the copy at ア should be listed first");
  // The ASCII part in capitals: those letters fold.
  std::string upperBase = base;
  // Only a to z are changed, by hand, and before the double-byte character is appended, so that no
  // trail byte is altered.
  for (char &c : upperBase) {
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  }
  setRoot(upperBase + "\\\x83\x61\\prod");
  char name[128] = "";
  uint32_t rc = sqloFindInstalledCopy(name, sizeof name);
  ok(rc == RC_OK && strcmp(name, "QRNTEST_DBCS_B") == 0,
     "the copy at ヂ should hold the root, result 0x%08X, copy %s", rc, name);
  // Compared exactly with base and not upperBase: the registered spelling must replace the
  // capitals, and \prod must be gone.
  ok(strcmp(g_szInstallPath, (base + "\\\x83\x61").c_str()) == 0,
     "the root should become the copy at ヂ");
}

// ---- copies registered and removed by another process while the lookup walks them

const char kChurnReady[] = "QrnTestChurnReady";
const char kChurnStop[] = "QrnTestChurnStop";
const int kChurnKeys = 50;
// The helper stops by itself after this long, should the test never tell it to.
const DWORD kChurnLongestMs = 60000;

std::string churnKeyName(int i) {
  char name[64];
  // The two digits keep 00 to 49 in numeric order when sorted as text, and the "A" sorts these
  // names before the test's own "M" and "Z" copies.
  snprintf(name, sizeof name, "QRNTEST_CHURN_A_%02d", i);
  return name;
}

// The second process: registers kChurnKeys copies listed before the test's own and removes
// them again, over and over, until told to stop. Its exit code is the number of rounds.
int runChurnHelper() {
  // The events are opened and not created, so the test must have made them first. Without them the
  // helper ends at once and reports 0 rounds.
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, kChurnReady);
  HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, kChurnStop);
  if (ready == nullptr || stop == nullptr) return 0;
  const char value[] = "C:\\qrn-tests\\copies-churn\\elsewhere";
  DWORD start = GetTickCount();
  int rounds = 0;
  SetEvent(ready);
  // The stop event is polled once per round, so a round that has begun also removes its keys. The
  // unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 0x20, 32 ms.
  while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT && GetTickCount() - start < kChurnLongestMs) {
    for (int i = 0; i < kChurnKeys; ++i) {
      HKEY key;
      if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, copyKey(churnKeyName(i)).c_str(), 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        // Until this write the key exists without a path value, and a scan in the other process
        // can meet it in that state.
        RegSetValueExA(key, "QRN Path Name", 0, REG_SZ, (const BYTE *)value, sizeof value);
        RegCloseKey(key);
      }
    }
    for (int i = 0; i < kChurnKeys; ++i) {
      RegDeleteKeyA(HKEY_LOCAL_MACHINE, copyKey(churnKeyName(i)).c_str());
    }
    ++rounds;
  }
  CloseHandle(ready);
  CloseHandle(stop);
  return rounds;
}

// Walking by index, a scan that another process changes under it skipped the copy behind a
// removed one and went on to the next that holds the root: here WRONG, a registration of
// the drive, which then became the install root. Every lookup must now report the copy
// that holds the root, or none.
void scenarioCopiesChangeDuringScan() {
  // Removes what an interrupted earlier run may have left. The helper's keys are not in
  // g_registered, so unregisterAll would not reach them.
  for (int i = 0; i < kChurnKeys; ++i) unregisterCopy(churnKeyName(i));
  std::string base = freshDirectory("copies-churn");
  ok(makeDirectories(base + "\\prod") && makeDirectories(base + "\\elsewhere"),
     "the install tree should be made");
  ok(registerCopy("QRNTEST_CHURN_M_GOOD", base + "\\prod"), "the copy should register");
  ok(registerCopy("QRNTEST_CHURN_Z_WRONG", "C:\\"), "the drive's copy should register");
  ok(enumeratedFirst(churnKeyName(0), "QRNTEST_CHURN_M_GOOD").empty() ||
         enumeratedFirst("QRNTEST_CHURN_M_GOOD", "QRNTEST_CHURN_Z_WRONG") == "QRNTEST_CHURN_M_GOOD",
     "the copy should be listed before the drive's");

  // Both events must exist before the helper starts. They are manual-reset, so a signal stays set
  // until the other process looks.
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, kChurnReady);
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, kChurnStop);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  // The quotes keep a program path with spaces in one argument, so that the helper sees argc 2 and
  // main recognises the word. CreateProcessA takes the command line as a writable buffer.
  std::string commandLine = std::string("\"") + self + "\" churn-helper";
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION helper;
  if (!ok(CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &helper) != 0,
          "the helper process should start, error %lu", GetLastError())) {
    return;
  }
  // Without this wait many of the lookups could be over before the first change to the registry.
  ok(WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0, "the helper should begin");

  const int kLookups = 400;
  int good = 0, wrong = 0, none = 0;
  std::string root = base + "\\prod";
  for (int n = 0; n < kLookups; ++n) {
    // A known copy name would let the lookup skip the scan, and a successful lookup replaces the
    // root, so both are put back before each round.
    memset(g_szCopyName, 0, sizeof g_szCopyName);
    setRoot(root);
    char name[128] = "";
    uint32_t rc = sqloFindInstalledCopy(name, sizeof name);
    // Finding nothing is accepted while keys come and go, but only with the root unchanged.
    // Whatever fits neither case counts as wrong, including the right name with another root.
    if (rc == RC_OK && strcmp(name, "QRNTEST_CHURN_M_GOOD") == 0 &&
        strcmp(g_szInstallPath, root.c_str()) == 0) {
      ++good;
    } else if (rc == RC_COPY_NOT_FOUND && strcmp(g_szInstallPath, root.c_str()) == 0) {
      ++none;
    } else {
      if (wrong == 0) {
        printf("first wrong lookup: 0x%08X, copy \"%s\", root %s\n", rc, name, g_szInstallPath);
      }
      ++wrong;
    }
  }
  SetEvent(stop);
  ok(WaitForSingleObject(helper.hProcess, 30000) == WAIT_OBJECT_0, "the helper should stop");
  DWORD rounds = 0;
  // The exit code is the helper's number of rounds, so it is read after the process has ended; a
  // running one would give STILL_ACTIVE.
  GetExitCodeProcess(helper.hProcess, &rounds);
  CloseHandle(helper.hProcess);
  CloseHandle(helper.hThread);
  CloseHandle(ready);
  CloseHandle(stop);
  for (int i = 0; i < kChurnKeys; ++i) unregisterCopy(churnKeyName(i));

  printf(
      "%d lookups while the helper made %lu rounds of %d registrations and removals: %d found "
      "the copy, %d none, %d another\n",
      kLookups, (unsigned long)rounds, kChurnKeys, good, none, wrong);
  // With hardly any changes under way, 400 correct lookups would prove little, so a minimum number
  // of rounds is required.
  ok(rounds >= 10, "the helper should have changed the registry throughout, %lu rounds",
     (unsigned long)rounds);
  ok(wrong == 0, "no lookup should report another copy or another root, %d of %d did", wrong,
     kLookups);

  // With the registry still again, the lookup finds the copy.
  memset(g_szCopyName, 0, sizeof g_szCopyName);
  // The helper has ended, so finding nothing is no longer accepted: this lookup must succeed.
  setRoot(root);
  char name[128] = "";
  uint32_t rc = sqloFindInstalledCopy(name, sizeof name);
  ok(rc == RC_OK && strcmp(name, "QRNTEST_CHURN_M_GOOD") == 0,
     "once the registry holds still the copy should be found, 0x%08X %s", rc, name);
}

struct Scenario {
  const char *name;
  // A scenario returns nothing: its checks go through ok(), and main takes the outcome from
  // wineTestSummary.
  void (*run)();
};

// The name is the command-line argument that picks the row, and a scenario without a row cannot be
// run. The order does not matter, since a process runs one row.
const Scenario kScenarios[] = {
    {"finds-holding-copy", scenarioFindsHoldingCopy},
    {"first-enumerated-wins", scenarioFirstEnumeratedWins},
    {"short-form-root", scenarioShortFormRoot},
    {"no-holding-copy", scenarioNoHoldingCopy},
    {"unreadable-copy-ends-scan", scenarioUnreadableCopyEndsScan},
    {"set-copy-name", scenarioSetCopyName},
    {"long-name-first", scenarioLongNameFirst},
    {"long-name-after-copy", scenarioLongNameAfterCopy},
    {"copies-change-during-scan", scenarioCopiesChangeDuringScan},
    {"cp932.trail-bytes", scenarioCp932TrailBytes},
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    printf("usage: copies_test <scenario>\n");
    return 2;
  }
  // Not a case of its own: the second process of copies-change-during-scan.
  if (strcmp(argv[1], "churn-helper") == 0) return runChurnHelper();
  for (const Scenario &scenario : kScenarios) {
    if (strcmp(argv[1], scenario.name) == 0) {
      scenario.run();
      // A scenario that returns early also comes back here, so the copies it registered are
      // removed whatever its checks found.
      unregisterAll();
      return wineTestSummary();
    }
  }
  printf("no scenario %s\n", argv[1]);
  // An unknown name ends with 2, as wrong usage does, so that a mistyped scenario does not count
  // as passed.
  return 2;
}
