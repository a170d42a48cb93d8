// qrninfo's parts called directly: how it marks added and removed entries, reads dates, classifies
// trace data and writes JSON strings.
#include <string.h>

#include <string>
#include <vector>

#include "build_info.h"
#include "doctor/doctor.h"
#include "doctor/findings.h"
#include "doctor/findings_checks.h"
#include "doctor/findings_print.h"
#include "json_document.h"
#include "options.h"
#include "platform/trace.h"
#include "report/copies_report.h"
#include "report/env_diff.h"
#include "report/level_decode.h"
#include "report/library.h"
#include "report/trace_print.h"
#include "result_codes.h"
#include "text/json.h"
#include "text/utf8.h"
#include "text/visible_text.h"
#include "wine_test.h"

namespace {

// The entries of a variable such as PATH, in order. Cases compare whole lists with ==, so a wrong
// count, a swapped pair or a change of letter case in one entry fails the case.
typedef std::vector<std::wstring> Entries;

// For a message: UTF-8, unpaired surrogates as \uD800.
std::string joined(const Entries &entries) {
  // The brackets keep an empty entry visible: {"", "a"} prints as [][a], while an empty list
  // prints as nothing.
  std::string text;
  for (const std::wstring &entry : entries) text += "[" + utf8FromWide(entry) + "]";
  return text;
}

// Pins where empty entries come from. A ";" closes the entry before it, so "a;b;" has two entries
// and not three, while a leading or a doubled ";" does yield an empty one. An empty value has no
// entries at all, rather than one empty entry.
void testSplitEntries() {
  const struct {
    const wchar_t *value;
    Entries entries;
  } cases[] = {
      {L"", {}},
      {L"a", {L"a"}},
      {L"a;b;", {L"a", L"b"}},  // the closing ";" of the class-path list ends an entry
      {L";a;", {L"", L"a"}},    // a list without "." begins with ";": an empty entry
      {L"a;;b", {L"a", L"", L"b"}},
  };
  for (const auto &c : cases) {
    Entries got = splitEntries(c.value);
    ok(got == c.entries, "split \"%s\": expected %s, got %s", utf8FromWide(c.value).c_str(),
       joined(c.entries).c_str(), joined(got).c_str());
  }
}

// Each case flattens the marked list into one string, so that the marks, the texts and the order
// are checked together. Where an entry is replaced, the removed text comes before the added one:
// a;b;c turned into a;B;c gives ".a -b +B .c". Where an entry is doubled, the first of the two
// counts as the kept one.
void testMarkChanges() {
  const struct {
    const char *what;
    Entries before;
    Entries after;
    const wchar_t *marked;  // the entries in order, each after its mark: + added, - removed, . kept
  } cases[] = {
      {"put in front",
       {L"w", L"s"},
       {L"r\\BIN", L"r\\FUNCTION", L"w", L"s"},
       L"+r\\BIN +r\\FUNCTION .w .s"},
      {"unchanged", {L"a", L"b"}, {L"a", L"b"}, L".a .b"},
      {"from nothing", {}, {L".", L"x"}, L"+. +x"},
      {"between kept entries",
       {L"a", L"b", L"c"},
       {L"x", L"a", L"y", L"b", L"c"},
       L"+x .a +y .b .c"},
      {"an entry that was there already", {L"a"}, {L"a", L"a"}, L".a +a"},
      {"one changed, where it stood", {L"a", L"b", L"c"}, {L"a", L"B", L"c"}, L".a -b +B .c"},
      {"one lost", {L"a", L"b", L"c"}, {L"a", L"c"}, L".a -b .c"},
      {"the first lost", {L"a", L"b"}, {L"b"}, L"-a .b"},
      {"all removed", {L"a", L"b"}, {}, L"-a -b"},
      {"rewritten whole",
       {L"C:\\\u041F\\bin", L"w"},
       {L"x", L"C:\\?\\bin", L"w"},
       L"-C:\\\u041F\\bin +x +C:\\?\\bin .w"},
      // Texts that differ only in an unpaired surrogate are two texts: the load changed it.
      {"an unpaired surrogate changed",
       {L"C:\\a\xD800.jar", L"w"},
       {L"C:\\a\xD801.jar", L"w"},
       L"-C:\\a\xD800.jar +C:\\a\xD801.jar .w"},
      {"an unpaired surrogate kept", {L"C:\\a\xDC00"}, {L"x", L"C:\\a\xDC00"}, L"+x .C:\\a\xDC00"},
  };
  for (const auto &c : cases) {
    std::vector<EnvEntry> marked = markChanges(c.before, c.after);
    std::wstring got;
    for (const EnvEntry &entry : marked) {
      if (!got.empty()) got += L' ';
      // Any mark other than added or removed is written as "." and so reads as kept.
      got += entry.mark == ENTRY_ADDED ? L'+' : entry.mark == ENTRY_REMOVED ? L'-' : L'.';
      got += entry.text;
    }
    ok(got == c.marked, "%s: expected %s, got %s", c.what, utf8FromWide(c.marked).c_str(),
       utf8FromWide(got).c_str());
  }
}

// The number is read by its decimal digits as year, month and day: 20110330 is 2011, 03, 30. The
// refused ones each break one calendar rule: 1900 was no leap year although 2000 was, April has 30
// days, and there is no month 13 and no day 0. The last value has 20 digits, which must not be cut
// down to something that looks like a date.
void testBuildDate() {
  const struct {
    uint64_t number;
    const char *text;  // "" when it is no date
  } cases[] = {
      {20110330, "2011-03-30"},
      {20000229, "2000-02-29"},
      {19000229, ""},
      {20110431, ""},
      {20111301, ""},
      {20110100, ""},
      {0, ""},
      {0xFFFFFFFFFFFFFFFFull, ""},
  };
  for (const auto &c : cases) {
    std::string got = formatBuildDate(c.number);
    ok(got == c.text, "date %llu: expected \"%s\", got \"%s\"", (unsigned long long)c.number,
       c.text, got.c_str());
  }
}

void testJsonString() {
  const struct {
    std::string text;
    const char *json;
  } cases[] = {
      {"C:\\qrn\\BIN", "\"C:\\\\qrn\\\\BIN\""},
      {"say \"x\"", "\"say \\\"x\\\"\""},
      {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001F\""},
      {"", "\"\""},
      // UTF-8 goes out as it is: the text is UTF-8 already, not in the ANSI code page.
      {"C:\\\xD0\x9F\xE4\xB8\xAD", "\"C:\\\\\xD0\x9F\xE4\xB8\xAD\""},
  };
  for (const auto &c : cases) {
    std::string got = jsonString(c.text);
    ok(got == c.json, "json of \"%s\": expected %s, got %s", c.text.c_str(), c.json, got.c_str());
  }
}

// What the system gives, wide, in the report and in JSON: an unpaired surrogate is written
// \uD800 (in JSON the escape that reads back as that very code unit), a pair its character.
void testWideOutput() {
  // The two outputs differ on purpose for the same text. The report leaves backslashes and quotes
  // alone and writes a tab as \x09, while JSON doubles the backslash, escapes the quote and writes
  // \t. Only surrogates without a partner are escaped; D83D followed by DE00 comes out as the four
  // UTF-8 bytes of one character.
  const struct {
    std::wstring text;
    const char *shown;  // in the text report
    const char *json;
  } cases[] = {
      {L"C:\\a\xD800.jar", "C:\\a\\uD800.jar", "\"C:\\\\a\\uD800.jar\""},
      {L"\xDFFFx\xD83D", "\\uDFFFx\\uD83D", "\"\\uDFFFx\\uD83D\""},
      {L"\xD83D\xDE00", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // a pair: U+1F600
      {L"\x041F\t\x0001", "\xD0\x9F\\x09\\x01", "\"\xD0\x9F\\t\\u0001\""},
      {L"say \"x\"", "say \"x\"", "\"say \\\"x\\\"\""},
  };
  for (const auto &c : cases) {
    std::string text = shown(c.text);
    // This is the overload for wide text. Converting to UTF-8 first and then calling the narrow
    // one would not do, since the backslash of an escaped surrogate would be doubled.
    std::string json = jsonString(c.text);
    ok(text == c.shown, "shown: expected %s, got %s", c.shown, text.c_str());
    ok(json == c.json, "json: expected %s, got %s", c.json, json.c_str());
  }
}

// Builds a trace datum by hand. `size` is the length the traced value had and `kept` the number of
// bytes the record holds, so a size above kept stands for a value that was cut. There is no bounds
// check: `bytes` must have `kept` readable bytes, and `kept` must fit in datum.bytes.
OssTraceDatum datumOf(const void *bytes, uint32_t kept, uint64_t size) {
  OssTraceDatum datum;
  // Zeroed first so that the bytes after the kept ones have a known value and a case cannot depend
  // on what was on the stack.
  memset(&datum, 0, sizeof datum);
  datum.size = size;
  datum.kept = kept;
  memcpy(datum.bytes, bytes, kept);
  return datum;
}

// Walks through the forms a datum can take: a number with a result code's name, a plain number,
// text, raw bytes in hex, and text that was cut. The checks also assert what a view is not, since
// a datum shown in the wrong form would mislead a reader of the trace.
void testDescribeDatum() {
  uint32_t code = 0x800F00C2;
  DatumView view = describeDatum(datumOf(&code, 4, 4));
  ok(view.isNumber && view.number == 0x800F00C2, "a 4-byte datum reads as its number");
  ok(view.codeName != nullptr && strcmp(view.codeName, "RC_BUFFER_TOO_SMALL") == 0,
     "a result code is named");

  // In memory this is CB 00 00 00. It has the same size as the result code above, so the name has
  // to depend on the value and not on the length.
  uint32_t error = 203;
  view = describeDatum(datumOf(&error, 4, 4));
  ok(view.isNumber && view.number == 203 && view.codeName == nullptr && !view.isText,
     "an error code is a number without a result code's name");

  // The initializer fills the other bytes with zeros. The text must end at the first zero byte,
  // giving the six characters C:\qrn, while the view's size still reports all 261 bytes. As every
  // byte was kept, it does not count as cut.
  char buffer[261] = "C:\\qrn";
  view = describeDatum(datumOf(buffer, sizeof buffer, sizeof buffer));
  ok(view.isText && view.text == "C:\\qrn" && !view.truncated && view.size == 261,
     "a text buffer reads as its text, got \"%s\"", view.text.c_str());

  // Three bytes are no 4-byte number, and 01, 02 and FF are not printable text, so hex is what
  // remains: two upper-case digits a byte, without separators.
  const unsigned char binary[] = {0x01, 0x02, 0xFF};
  view = describeDatum(datumOf(binary, 3, 3));
  ok(!view.isNumber && !view.isText && view.hex == "0102FF", "binary bytes in hex, got %s",
     view.hex.c_str());

  // The kept bytes hold no terminating zero, so reading the text has to stop at the kept length.
  // The claimed size of 900 has to stay above OSS_TRACE_DATUM_BYTES, or the case would no longer
  // describe a cut text.
  std::string longText(OSS_TRACE_DATUM_BYTES, 'x');
  view = describeDatum(datumOf(longText.data(), OSS_TRACE_DATUM_BYTES, 900));
  ok(view.isText && view.truncated, "a text longer than the service kept is marked cut");
}

// The probe decides how the same 64-bit value is written: plain decimal for DllMain and
// sqloAddThisToPATH, eight hex digits and a name for routines that return a result code, and
// sixteen hex digits for the others here, including an unknown probe. For a result code the low 32
// bits count, so 0xFFFFFFFF800F00C2, a sign-extended code, still reads as 0x800F00C2.
void testExitValues() {
  const struct {
    uint32_t probe;
    uint64_t value;
    const char *text;
  } cases[] = {
      {PROBE_DllMain, 1, "1"},
      {PROBE_sqloAddThisToPATH, 0, "0"},
      {PROBE_sqloGetClassPathEntries, 0, "0x00000000 RC_OK"},
      {PROBE_sqloGetClassPathEntries, 0xFFFFFFFF800F00C2ull, "0x800F00C2 RC_BUFFER_TOO_SMALL"},
      {PROBE_sqloScanInstalledCopies, 0x070F00B8, "0x070F00B8 RC_NO_MATCHING_COPY"},
      {PROBE_sqloGetInstallPath, 0x0000000123456789ull, "0x0000000123456789"},
      {0x12345678, 5, "0x0000000000000005"},
  };
  for (const auto &c : cases) {
    std::string got = exitValueText(c.probe, c.value);
    ok(got == c.text, "exit of 0x%08X with 0x%llX: expected %s, got %s", c.probe,
       (unsigned long long)c.value, c.text, got.c_str());
  }
  ok(routineText(0x12345678) == "probe 0x12345678", "a probe without a routine by its number");
}

// The root --copies looks for: what the library derives from the same module path.
void testInstallRootOfModule() {
  // The root is what remains after the file name and the folder that holds it are taken off.
  // C:\BIN\x.dll loses \x.dll and then \BIN, which leaves C:. C:\x.dll has no second backslash to
  // cut at, so the answer is empty, as it is for a bare file name.
  const struct {
    const wchar_t *modulePath;
    const wchar_t *root;
  } cases[] = {
      {L"C:\\Program Files\\VYN\\QRN\\COPY1\\BIN\\QRNINSTALL_ZUDUVED364.dll",
       L"C:\\Program Files\\VYN\\QRN\\COPY1"},
      {L"C:\\BIN\\x.dll", L"C:"},  // the folder right under the drive: the drive is the root
      {L"C:\\x.dll", L""},         // directly under a drive root: no root
      {L"x.dll", L""},
      {L"", L""},
  };
  for (const auto &c : cases) {
    std::wstring got = installRootOfModule(c.modulePath);
    ok(got == c.root, "root of %s: expected \"%s\", got \"%s\"", utf8FromWide(c.modulePath).c_str(),
       utf8FromWide(c.root).c_str(), utf8FromWide(got).c_str());
  }
}

// Marks the variable as set even when the text is empty, so valueOf(L"") means a variable with an
// empty value and not a missing one.
EnvValue valueOf(const std::wstring &text) {
  EnvValue value;
  value.set = true;
  value.value = text;
  return value;
}

// A PATH of distinct entries, exactly `length` characters.
std::wstring pathOfLength(size_t length) {
  // The first entry, C:\e00000, has 9 characters and each later one adds 10 with its ";". The
  // five-digit number keeps that width fixed and the entries distinct.
  std::wstring path;
  for (unsigned i = 0; path.size() < length; ++i) {
    char entry[32];
    snprintf(entry, sizeof entry, "%sC:\\e%05u", path.empty() ? "" : ";", i);
    path += wideFromUtf8(entry);
  }
  // The loop can overshoot, so the last entry is cut. For 32750 the whole entries end at 32749 and
  // one ";" follows, which closes the last entry and adds none.
  return path.substr(0, length);
}

// Which stored entry gave each entry of the process's value.
void testOriginsOf() {
  // Builds a stored variable from two lists. A store given no entries is marked as not set, so {}
  // means that the value is absent there.
  auto stored = [](const Entries &machine, const Entries &user) {
    StoredVariable variable;
    variable.machine.set = !machine.empty();
    variable.machine.entries = machine;
    variable.user.set = !user.empty();
    variable.user.entries = user;
    return variable;
  };
  // A default-made origin is the expected answer for an entry that no store accounts for.
  const EntryOrigin none;
  // In the first case C:\a matches nothing in front because the match follows the stored order:
  // C:\s takes machine entry 0, C:\A takes 1 despite its case, and C:\t takes 2. The machine's
  // list is then used up, so c:\T falls to user entry 0. An index is the position within its own
  // store, which is why C:\t keeps index 2 when C:\gone is skipped.
  const struct {
    const char *what;
    Entries process;
    StoredVariable stored;
    std::vector<EntryOrigin> origins;
  } cases[] = {
      {"a launcher's entry in front, an entry of the user's that the machine's has too",
       {L"C:\\a", L"C:\\s", L"C:\\A", L"C:\\t", L"c:\\T"},
       stored({L"C:\\s", L"C:\\a", L"C:\\t"}, {L"C:\\t"}),
       {none, {STORE_MACHINE, 0}, {STORE_MACHINE, 1}, {STORE_MACHINE, 2}, {STORE_USER, 0}}},
      {"nothing stored", {L"C:\\a", L"C:\\b"}, stored({}, {}), {none, none}},
      {"a stored entry the process no longer has",
       {L"C:\\s", L"C:\\t"},
       stored({L"C:\\s", L"C:\\gone", L"C:\\t"}, {L"C:\\u"}),
       {{STORE_MACHINE, 0}, {STORE_MACHINE, 2}}},
      {"empty entries answer for nothing",
       {L"", L"C:\\s", L""},
       stored({L"C:\\s", L""}, {}),
       {none, {STORE_MACHINE, 0}, none}},
  };
  for (const auto &c : cases) {
    std::vector<EntryOrigin> got = originsOf(c.process, c.stored);
    // The sizes are compared first, so that the loop cannot index past the shorter list.
    bool same = got.size() == c.origins.size();
    for (size_t i = 0; same && i < got.size(); ++i) {
      same = got[i].store == c.origins[i].store && got[i].index == c.origins[i].index;
    }
    ok(same, "%s", c.what);
  }
}

// Where the library did not load, nothing is said of what the load did to PATH: a PATH at
// its limit, or one that begins with the root as text, gives no finding then.
void testNothingOfAnAbsentLoad() {
  // The loaded runs are the control: each of the two paths must give exactly one of the two
  // findings there, which shows that the zero in the other runs comes from `loaded` and not from
  // facts that would give no finding anyway.
  for (bool loaded : {true, false}) {
    for (const std::wstring &path : {pathOfLength(32750), std::wstring(L"C:\\r;w")}) {
      CheckFacts facts;
      facts.root = L"C:\\r";
      facts.rootInAnsi = true;
      facts.ansiRoot = "C:\\r";
      facts.functionIsFolder = true;
      facts.own.gathered = true;
      facts.own.loaded = loaded;
      // The value is the same before and after, as when a load adds nothing.
      facts.path = describeChange("PATH", valueOf(path), valueOf(path));
      size_t aboutTheLoad = 0;
      for (const Finding &finding : decideFindings(facts)) {
        aboutTheLoad += strcmp(finding.code, "PATH_AT_LIMIT") == 0 ||
                        strcmp(finding.code, "ROOT_PREFIX_AS_TEXT") == 0;
      }
      ok(aboutTheLoad == (loaded ? 1U : 0U), "%s, %zu characters: %zu findings on the load",
         loaded ? "loaded" : "not loaded", path.size(), aboutTheLoad);
    }
  }
}

// The edges of the findings that a set-up under Wine does not reach.
void testDecideFindings() {
  const std::wstring root = L"C:\\r";
  const std::wstring additions = root + L"\\BIN;" + root + L"\\FUNCTION;";
  const struct {
    const char *what;
    std::wstring pathBefore;
    std::wstring pathAfter;
    std::wstring classPathBefore;  // the load changes nothing of it here
    const char *code;
    Entries subjects;  // of the findings with that code, in order
  } cases[] = {
      {"no room: the load added nothing",
       pathOfLength(32750),
       pathOfLength(32750),
       L"",
       "PATH_AT_LIMIT",
       {L"PATH: 32,750 characters before the load; 16 characters remain of 32,766; this copy's "
        L"two entries need 23"}},
      {"little room after the load, enough for one more copy",
       pathOfLength(32150),
       additions + pathOfLength(32150),
       L"",
       "PATH_AT_LIMIT",
       {L"PATH: 32,173 characters after the load; 593 characters remain of 32,766; one more "
        L"copy's two entries need 23 for a root as long as this one"}},
      {"no room for one more copy after the load",
       pathOfLength(32721),
       additions + pathOfLength(32721),
       L"",
       "PATH_AT_LIMIT",
       {L"PATH: 32,744 characters after the load; 22 characters remain of 32,766; one more "
        L"copy's two entries need 23 for a root as long as this one"}},
      {"one character remains after the load",
       pathOfLength(32742),
       additions + pathOfLength(32742),
       L"",
       "PATH_AT_LIMIT",
       {L"PATH: 32,765 characters after the load; 1 character remains of 32,766; one more "
        L"copy's two entries need 23 for a root as long as this one"}},
      {"600 characters remain",
       pathOfLength(32143),
       additions + pathOfLength(32143),
       L"",
       "PATH_AT_LIMIT",
       {}},
      {"an entry three times, another twice: one finding each",
       L"w",
       additions + L"w",
       L"a;A;a;b;B",
       "REPEATED_ENTRY",
       {L"A: entries 1 and 2 of CLASSPATH before the load, in neither stored CLASSPATH",
        L"B: entries 4 and 5 of CLASSPATH before the load, in neither stored CLASSPATH"}},
      {"empty entries are no repeats", L"w", additions + L"w", L";;x;", "REPEATED_ENTRY", {}},
      {"an ending backslash makes no other entry, but C: is not C:\\",
       L"w",
       additions + L"w",
       L"C:\\lib;c:\\LIB\\;C:;C:\\",
       "REPEATED_ENTRY",
       {L"c:\\LIB\\: entries 1 and 2 of CLASSPATH before the load, in neither stored "
        L"CLASSPATH"}},
      // Through UTF-8 both would be U+FFFD, and one entry twice.
      {"entries that differ only in an unpaired surrogate are no repeats",
       L"w",
       additions + L"w",
       L"C:\\a\xD800.jar;C:\\a\xD801.jar;C:\\a\xDC00.jar",
       "REPEATED_ENTRY",
       {}},
      {"an unpaired surrogate twice is a repeat",
       L"w",
       additions + L"w",
       L"C:\\a\xD800.jar;c:\\A\xD800.jar",
       "REPEATED_ENTRY",
       {L"c:\\A\xD800.jar: entries 1 and 2 of CLASSPATH before the load, in neither stored "
        L"CLASSPATH"}},
      {"PATH that begins with this copy's BIN in another case",
       L"c:\\R\\bin;w",
       L"c:\\R\\bin;w",
       L"",
       "ROOT_PREFIX_AS_TEXT",
       {}},
      // BIN\ is BIN: this copy's own folder first, so the load added nothing, and FUNCTION
      // is on no PATH its programs get.
      {"PATH that begins with this copy's BIN, with an ending backslash",
       L"C:\\r\\BIN\\;w",
       L"C:\\r\\BIN\\;w",
       L"",
       "ROOT_PREFIX_AS_TEXT",
       {}},
      {"the load added nothing, and FUNCTION is not on PATH",
       L"C:\\r\\BIN\\;w",
       L"C:\\r\\BIN\\;w",
       L"",
       "LOAD_ADDED_NOTHING",
       {L"first entry of PATH: C:\\r\\BIN\\ (entry 1 of PATH before the load, in neither stored "
        L"Path); missing: C:\\r\\FUNCTION from PATH"}},
      {"the load added nothing, and PATH names FUNCTION already",
       L"C:\\r\\BIN;C:\\r\\FUNCTION;w",
       L"C:\\r\\BIN;C:\\r\\FUNCTION;w",
       L"",
       "LOAD_ADDED_NOTHING",
       {}},
      {"PATH that begins with the root itself",
       L"C:\\r;w",
       L"C:\\r;w",
       L"",
       "ROOT_PREFIX_AS_TEXT",
       {L"first entry of PATH: C:\\r (entry 1 of PATH before the load, in neither stored "
        L"Path); install root: C:\\r"}},
  };
  for (const auto &c : cases) {
    CheckFacts facts;
    facts.root = root;
    facts.rootInAnsi = true;
    facts.ansiRoot = "C:\\r";
    facts.functionIsFolder = true;
    facts.path = describeChange("PATH", valueOf(c.pathBefore), valueOf(c.pathAfter));
    facts.classPath =
        describeChange("CLASSPATH", valueOf(c.classPathBefore), valueOf(c.classPathBefore));
    Entries got;
    for (const Finding &finding : decideFindings(facts)) {
      if (strcmp(finding.code, c.code) == 0) got.push_back(finding.subject);
    }
    ok(got == c.subjects, "%s: expected %s, got %s", c.what, joined(c.subjects).c_str(),
       joined(got).c_str());
  }
}

// A copy on a mapped drive, registered by the share the drive stands for: the lookup compares
// text, so the registration is named, with what to register (Wine maps no drive to a share).
void testShareRegistration() {
  CheckFacts facts;
  facts.root = L"Z:\\qrn";
  facts.rootInAnsi = true;
  facts.ansiRoot = "Z:\\qrn";
  facts.functionIsFolder = true;
  facts.rootShare = L"\\\\server\\share\\qrn";
  facts.copies.registry.state = COPIES_KEY_READ;
  RegisteredCopy copy;
  copy.name = L"QRN1";
  copy.ansiName = "QRN1";
  copy.path = "\\\\server\\share\\qrn\\";
  copy.pathRead = true;
  copy.lookupReads = true;
  copy.pathText = L"\\\\server\\share\\qrn\\";
  copy.pathExists = true;
  facts.copies.registry.copies.push_back(copy);
  facts.copies.lookupResult = RC_COPY_NOT_FOUND;
  std::vector<std::string> codes;
  std::wstring fix;
  for (const Finding &finding : decideFindings(facts)) {
    if (finding.severity == SEVERITY_WARNING) codes.push_back(finding.code);
    if (strcmp(finding.code, "REGISTRATION_MISSPELT") == 0) fix = finding.fix;
  }
  ok(codes == std::vector<std::string>{"REGISTRATION_MISSPELT"},
     "the share's registration: %zu "
     "findings, the first %s",
     codes.size(), codes.empty() ? "none" : codes[0].c_str());
  ok(fix.find(L"maps Z: to \\\\server\\share, register the copy by that drive: reg add "
              L"\"HKLM\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\QRN1\" /v \"QRN Path Name\" /t REG_SZ "
              L"/d \"Z:\\qrn\"") != std::wstring::npos,
     "the fix names the registration and the drive: %s", utf8FromWide(fix).c_str());
  // Without the drive's share, the copy is one that no registration holds.
  facts.rootShare.clear();
  codes.clear();
  for (const Finding &finding : decideFindings(facts)) {
    if (finding.severity == SEVERITY_WARNING) codes.push_back(finding.code);
  }
  ok(codes == std::vector<std::string>{"ROOT_NOT_REGISTERED"}, "no share: %s",
     codes.empty() ? "none" : codes[0].c_str());
}

// A registered folder whose read got no answer (a share or a drive that this session cannot
// reach now, a folder the system would not look into) may hold its copy: no finding calls it
// gone, and no fix deletes its key. Only one the system said is gone gets the reg delete.
void testUnansweredRegistration() {
  for (bool absent : {true, false}) {
    CheckFacts facts;
    facts.root = L"C:\\r";
    facts.rootInAnsi = true;
    facts.ansiRoot = "C:\\r";
    facts.functionIsFolder = true;
    facts.copies.registry.state = COPIES_KEY_READ;
    RegisteredCopy copy;
    copy.name = L"SHARED";
    copy.ansiName = "SHARED";
    copy.path = "\\\\server\\share\\qrn";
    copy.pathRead = true;
    copy.lookupReads = true;
    copy.pathText = L"\\\\server\\share\\qrn";
    copy.folder = copy.pathText;
    copy.folderAbsent = absent;
    facts.copies.registry.copies.push_back(copy);
    facts.copies.lookupResult = RC_COPY_NOT_FOUND;
    GateKey key;
    key.key = copiesKey() + L"\\SHARED";
    key.folderKnown = true;
    key.folder = copy.folder;
    key.folderAbsent = absent;
    facts.gate.keys.push_back(key);
    size_t missing = 0;
    std::wstring deletions;
    for (const Finding &finding : decideFindings(facts)) {
      missing += strcmp(finding.code, "REGISTERED_PATH_MISSING") == 0 ? 1 : 0;
      if (finding.command && finding.command->find(L"reg delete") != std::wstring::npos) {
        deletions += *finding.command;
      }
    }
    const char *what = absent ? "a folder the system said is gone" : "a folder without an answer";
    ok(missing == (absent ? 1u : 0u), "%s: %zu REGISTERED_PATH_MISSING", what, missing);
    std::wstring wanted =
        absent ? L"reg delete \"HKLM\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\SHARED\" /reg:64 /f"
               : L"";
    ok(deletions == wanted, "%s: the deletions are %s", what, utf8FromWide(deletions).c_str());
  }
}

// Java expands dir\* to the folder's archives: another copy's java\* is judged as its
// archives named one by one.
void testClassPathWildcard() {
  for (const wchar_t *entry : {L"C:\\other\\java\\*", L"C:\\other\\java\\qrnjcc.jar"}) {
    CheckFacts facts;
    facts.root = L"C:\\r";
    facts.rootInAnsi = true;
    facts.ansiRoot = "C:\\r";
    facts.functionIsFolder = true;
    facts.archivePresent = {false, true, false, false, true};
    facts.path = describeChange("PATH", valueOf(L"w"), valueOf(L"C:\\r\\BIN;C:\\r\\FUNCTION;w"));
    facts.classPath = describeChange("CLASSPATH", valueOf(entry), valueOf(entry));
    facts.classPathEntryExists = {true};
    std::wstring subject;
    for (const Finding &finding : decideFindings(facts)) {
      if (strcmp(finding.code, "CLASSPATH_OTHER_COPY") == 0) subject = finding.subject;
    }
    std::wstring wanted = std::wstring(entry) +
                          L" (entry 1 of CLASSPATH before the load, in neither stored CLASSPATH), "
                          L"of an unregistered copy at C:\\other; this copy's: not on CLASSPATH";
    ok(subject == wanted, "%s: expected %s, got %s", utf8FromWide(entry).c_str(),
       utf8FromWide(wanted).c_str(), utf8FromWide(subject).c_str());
  }
}

// An entry of this copy's that gives Java no archive (its java\* with the folder empty or
// gone) does not stop the search: Java reads the archives of the copy named after it.
void testClassPathOwnEntryEmpty() {
  struct Case {
    bool ownFound;
    const wchar_t *subject;  // of CLASSPATH_OTHER_COPY, or null for none
  };
  const Case cases[] = {
      {true, nullptr},
      {false,
       L"C:\\other\\java\\qrnjcc.jar (entry 2 of CLASSPATH before the load, in neither stored "
       L"CLASSPATH), of an unregistered copy at C:\\other; this copy's: C:\\r\\JAVA\\* (entry 1 "
       L"of CLASSPATH before the load, in neither stored CLASSPATH) before it gives Java no "
       L"archive"},
  };
  for (const Case &c : cases) {
    CheckFacts facts;
    facts.root = L"C:\\r";
    facts.rootInAnsi = true;
    facts.ansiRoot = "C:\\r";
    facts.functionIsFolder = true;
    facts.archivePresent = {false, false, false, false, false};
    facts.path = describeChange("PATH", valueOf(L"w"), valueOf(L"C:\\r\\BIN;C:\\r\\FUNCTION;w"));
    const wchar_t *value = L"C:\\r\\JAVA\\*;C:\\other\\java\\qrnjcc.jar";
    facts.classPath = describeChange("CLASSPATH", valueOf(value), valueOf(value));
    facts.classPathEntryExists = {c.ownFound, true};
    const Finding *given = nullptr;
    std::vector<Finding> findings = decideFindings(facts);
    for (const Finding &finding : findings) {
      if (strcmp(finding.code, "CLASSPATH_OTHER_COPY") == 0) given = &finding;
    }
    if (c.subject == nullptr) {
      ok(given == nullptr, "this copy's java\\* with archives first: %s",
         given ? utf8FromWide(given->subject).c_str() : "no finding");
      continue;
    }
    ok(given != nullptr && given->subject == c.subject && given->path &&
           *given->path == L"C:\\other\\java\\qrnjcc.jar",
       "this copy's java\\* without archives first: expected %s, got %s",
       utf8FromWide(c.subject).c_str(), given ? utf8FromWide(given->subject).c_str() : "none");
  }
}

// PATH that begins with the root's text: the load added nothing, and puts a missing FUNCTION
// on PATH once the fix that lets it add is followed, so the folder is named now.
void testFunctionMissingWhereNothingAdded() {
  for (const wchar_t *path : {L"C:\\r\\BIN;w", L"C:\\r1\\BIN;w", L"w"}) {
    CheckFacts facts;
    facts.root = L"C:\\r";
    facts.rootInAnsi = true;
    facts.ansiRoot = "C:\\r";
    facts.path = describeChange("PATH", valueOf(path), valueOf(path));
    size_t named = 0;
    for (const Finding &finding : decideFindings(facts)) {
      named += strcmp(finding.code, "FUNCTION_MISSING") == 0 ? 1 : 0;
    }
    // Unchanged without the root's text in front: the load failed for another reason.
    size_t wanted = std::wstring(path) == L"w" ? 0 : 1;
    ok(named == wanted, "PATH %s: %zu FUNCTION_MISSING, expected %zu", utf8FromWide(path).c_str(),
       named, wanted);
  }
}

// --all: another copy's library, renamed, given its name back, is what programs outside a
// copy's BIN load where that copy's BIN comes first on PATH: the rename is then one branch
// of the fix (which copy they load is the person's choice), and no command.
void testOtherCopyLibraryRenamed() {
  const std::wstring name = kLibraryName;
  const struct {
    const wchar_t *path;  // PATH before the load; C:\o is the renamed copy, C:\r this one
    bool command;
  } cases[] = {
      {L"C:\\o\\BIN;C:\\r\\BIN;w", false},
      {L"C:\\o\\BIN;w", false},
      {L"C:\\r\\BIN;C:\\o\\BIN;w", true},
      {L"C:\\r\\BIN;w", true},
  };
  for (const auto &c : cases) {
    CheckFacts facts;
    facts.root = L"C:\\r";
    facts.rootInAnsi = true;
    facts.ansiRoot = "C:\\r";
    facts.functionIsFolder = true;
    facts.path = describeChange("PATH", valueOf(c.path), valueOf(c.path));
    std::vector<std::wstring> entries = splitEntries(c.path);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == L"C:\\r\\BIN") {
        facts.outsideSearch.push_back(
            {name, L"C:\\r\\BIN\\" + name, L"C:\\r\\BIN", false, i, true});
      }
    }
    CheckFacts other;
    other.copyName = L"O";
    other.root = L"C:\\o";
    other.functionIsFolder = true;
    other.own.gathered = true;
    other.own.modulePath = L"C:\\o\\BIN\\" + name;
    other.own.pathReadable = true;
    other.own.library.path = other.own.modulePath;
    other.own.library.state = IMAGE_MISSING;
    other.own.library.nearMisses = {L"QRNINSTALL_ZUDUVED364.old.dll"};
    other.own.library.nearMissStates = {IMAGE_LOADABLE};
    other.own.traceLibrary.path = L"C:\\o\\BIN\\QRNOSSE_ZUDUVED364.dll";
    other.own.traceLibrary.state = IMAGE_LOADABLE;
    facts.others.push_back(other);
    const Finding *given = nullptr;
    std::vector<Finding> findings = decideFindingsForAll(facts);
    for (const Finding &finding : findings) {
      if (strcmp(finding.code, "LIBRARY_NOT_LOADABLE") == 0) given = &finding;
    }
    std::wstring ren =
        L"ren \"C:\\o\\BIN\\QRNINSTALL_ZUDUVED364.old.dll\" QRNINSTALL_ZUDUVED364.dll";
    ok(given != nullptr && given->fix.find(ren) != std::wstring::npos &&
           (c.command ? given->command && *given->command == ren : !given->command),
       "PATH %s: the rename %s, got %s (command %s)", utf8FromWide(c.path).c_str(),
       c.command ? "as the command" : "as one branch of the fix, no command",
       given ? utf8FromWide(given->fix).c_str() : "no finding",
       given && given->command ? utf8FromWide(*given->command).c_str() : "none");
  }
}

void testFindingJson() {
  std::vector<Finding> findings;
  findings.emplace_back("CODE_ONE", SEVERITY_WARNING, L"Problem", L"where", L"Fix");
  Finding every("CODE_TWO", SEVERITY_NOTE, L"P \"q\"", L"w", L"F");
  every.path = L"C:\\a\xD800";
  every.variable = L"PATH";
  every.entry = 3;
  every.earlierEntry = 1;
  every.store = FINDING_STORE_USER;
  every.copy = L"COPY1";
  every.copies = {L"COPY2", L"COPY3"};
  every.key = L"HKEY_LOCAL_MACHINE\\K";
  every.errorCode = 2;
  every.correctedValue = L"C:\\b";
  every.command = L"reg add x";
  every.checkedCopy = L"COPY4";
  every.family = FAMILY_CLASS_PATH;
  every.details = {L"one", L"two \x01"};
  FindingGrant grant;
  grant.path = L"C:\\x\\BIN";
  grant.variable = L"PATH";
  grant.examined = L"C:\\x";
  grant.missing = true;
  grant.principal = L"BUILTIN\\Users (S-1-5-32-545)";
  grant.sid = "S-1-5-32-545";
  grant.rights = 0x2 | 0x10000;
  grant.owner = true;
  every.grants = {grant};
  grant.variable.clear();
  grant.missing = false;
  grant.rights = 0;
  grant.inherited = true;
  every.grants.push_back(grant);
  findings.push_back(every);
  std::string got;
  printFindingsJson(&got, findings);
  // A field that does not apply is not there at all; the set ones in a fixed order.
  const char *expected =
      "  \"counts\": {\"warning\": 1, \"note\": 1},\n"
      "  \"findings\": [\n"
      "    {\"code\": \"CODE_ONE\", \"severity\": \"warning\", \"problem\": \"Problem\", "
      "\"subject\": \"where\", \"fix\": \"Fix\", \"family\": \"librarySetUp\"},\n"
      "    {\"code\": \"CODE_TWO\", \"severity\": \"note\", \"problem\": \"P \\\"q\\\"\", "
      "\"subject\": \"w\", \"fix\": \"F\", \"family\": \"classPath\", "
      "\"details\": [\"one\", \"two \\u0001\"], \"path\": \"C:\\\\a\\uD800\", \"variable\": "
      "\"PATH\", "
      "\"entry\": 3, \"earlierEntry\": 1, \"store\": \"user\", \"copy\": \"COPY1\", "
      "\"copies\": [\"COPY2\", \"COPY3\"], \"key\": \"HKEY_LOCAL_MACHINE\\\\K\", \"errorCode\": 2, "
      "\"correctedValue\": \"C:\\\\b\", \"command\": \"reg add x\", \"checkedCopy\": \"COPY4\", "
      "\"grants\": [{\"path\": \"C:\\\\x\\\\BIN\", \"variable\": \"PATH\", \"missing\": true, "
      "\"examined\": \"C:\\\\x\", \"principal\": \"BUILTIN\\\\Users (S-1-5-32-545)\", "
      "\"sid\": \"S-1-5-32-545\", \"rights\": [\"add file\", \"delete\"], \"owner\": true, "
      "\"inherited\": false}, {\"path\": \"C:\\\\x\\\\BIN\", \"missing\": false, "
      "\"examined\": \"C:\\\\x\", \"principal\": \"BUILTIN\\\\Users (S-1-5-32-545)\", "
      "\"sid\": \"S-1-5-32-545\", \"rights\": [], \"owner\": true, \"inherited\": true}]}\n"
      "  ]";
  ok(got == expected, "finding JSON:\nexpected %s\ngot      %s", expected, got.c_str());
  got.clear();
  printFindingsJson(&got, std::vector<Finding>());
  ok(got == "  \"counts\": {\"warning\": 0, \"note\": 0},\n  \"findings\": []", "no findings: %s",
     got.c_str());
  // A registration's empty value is no path: the field is left out.
  std::vector<Finding> emptyPath;
  emptyPath.emplace_back("CODE_THREE", SEVERITY_NOTE, L"P", L"w", L"F");
  emptyPath.back().path = L"";
  got.clear();
  printFindingsJson(&got, emptyPath);
  ok(got.find("\"path\"") == std::string::npos, "an empty path: %s", got.c_str());
}

// An index counts the entries after the load, while the position found counts from 1 among those
// before it. Removed entries take part in the second count but not in the first: for a;b;c turned
// into a;c, index 1 is c, which stood third. Equal entries pair up in order, so both of a;a keep
// their places 1 and 2 behind a new X.
void testPositionBeforeLoad() {
  const struct {
    const wchar_t *before;
    const wchar_t *after;
    std::vector<int> positions;  // per entry after the load; 0: the load put it there
  } cases[] = {
      {L"a;b;c", L"X;Y;a;b;c", {0, 0, 1, 2, 3}},
      {L"a;b;c", L"a;c", {1, 3}},  // b lost: c stood third
      {L"a;b", L"a;B2", {1, 0}},   // b changed into B2: a new entry
      {L"", L"X;", {0}},
      {L"a;a", L"X;a;a", {0, 1, 2}},
  };
  for (const auto &c : cases) {
    EnvChange change = describeChange("PATH", valueOf(c.before), valueOf(c.after));
    std::vector<int> got;
    for (size_t i = 0; i < c.positions.size(); ++i) {
      std::optional<size_t> position = positionBeforeLoad(change, i);
      // Position 0 cannot occur, as positions start at 1, so it can stand for "no position" in the
      // expected lists.
      got.push_back(position ? (int)*position : 0);
    }
    // The index one past the last entry must also give no position. This relies on each case
    // listing a position for every entry of its value after the load.
    ok(got == c.positions && !positionBeforeLoad(change, c.positions.size()),
       "positions before the load of %ls -> %ls", c.before, c.after);
  }
}

// Seconds since 1970 in UTC. 951782400 is exactly 11016 days and lands on a leap day. 1798187737
// is 20812 days and 30937 seconds, and those seconds are 8 hours, 35 minutes and 37 seconds.
void testIsoTime() {
  const struct {
    uint64_t seconds;
    const char *text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1798187737, "2026-12-25T08:35:37Z"},
  };
  for (const auto &c : cases) {
    std::string got = isoTimeOf(c.seconds);
    ok(got == c.text, "time %llu: expected %s, got %s", (unsigned long long)c.seconds, c.text,
       got.c_str());
  }
}

void testDllOption() {
  // --dll=PATH as the help writes it, beside --dll PATH; what is refused says why.
  const struct {
    std::vector<const wchar_t *> args;
    bool accepted;
    const wchar_t *path;  // when accepted
    const char *error;    // when refused
  } cases[] = {
      {{L"--dll=C:\\a\\x.dll"}, true, L"C:\\a\\x.dll", ""},
      {{L"--dll", L"C:\\a\\x.dll"}, true, L"C:\\a\\x.dll", ""},
      {{L"--check", L"--dll=x.dll", L"--json"}, true, L"x.dll", ""},
      {{L"--dll==x"}, true, L"=x", ""},  // the first = ends the option's name
      {{L"--dll="}, false, L"", "--dll needs a path"},
      {{L"--dll=a", L"--dll=b"}, false, L"", "--dll given more than once"},
      {{L"--dll=a", L"--dll", L"b"}, false, L"", "--dll given more than once"},
      {{L"--dllx=a"}, false, L"", "unknown option --dllx=a"},
      {{L"--dl=a"}, false, L"", "unknown option --dl=a"},
  };
  for (const auto &c : cases) {
    std::vector<wchar_t *> argv = {const_cast<wchar_t *>(L"qrninfo")};
    std::string line;
    for (const wchar_t *arg : c.args) {
      argv.push_back(const_cast<wchar_t *>(arg));
      line += " " + utf8FromWide(arg);
    }
    QrnInfoOptions options;
    std::string error;
    bool accepted = parseOptions((int)argv.size(), argv.data(), &options, &error);
    ok(accepted == c.accepted && (accepted ? options.dllPath == c.path : error == c.error),
       "qrninfo%s: expected %s, got %s (\"%s\", path %s)", line.c_str(),
       c.accepted ? "accepted" : "refused", accepted ? "accepted" : "refused", error.c_str(),
       utf8FromWide(options.dllPath).c_str());
  }
}

}  // namespace

int main() {
  testSplitEntries();
  testMarkChanges();
  testBuildDate();
  testJsonString();
  testWideOutput();
  testDescribeDatum();
  testExitValues();
  testInstallRootOfModule();
  testOriginsOf();
  testNothingOfAnAbsentLoad();
  testDecideFindings();
  testShareRegistration();
  testUnansweredRegistration();
  testClassPathWildcard();
  testClassPathOwnEntryEmpty();
  testFunctionMissingWhereNothingAdded();
  testOtherCopyLibraryRenamed();
  testFindingJson();
  testPositionBeforeLoad();
  testIsoTime();
  testDllOption();
  return wineTestSummary();
}
