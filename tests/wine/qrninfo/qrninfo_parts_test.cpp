// qrninfo's parts called directly: how it marks added and removed entries, reads dates, classifies
// trace data and writes JSON strings.
#include <string.h>

#include <string>
#include <vector>

#include "copies_report.h"
#include "env_diff.h"
#include "findings.h"
#include "json_output.h"
#include "level_decode.h"
#include "options.h"
#include "platform/trace.h"
#include "trace_print.h"
#include "wine_test.h"

namespace {

typedef std::vector<std::string> Entries;

std::string joined(const Entries &entries) {
  std::string text;
  for (const std::string &entry : entries) text += "[" + entry + "]";
  return text;
}

void testSplitEntries() {
  const struct {
    const char *value;
    Entries entries;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a;b;", {"a", "b"}},  // the closing ";" of the class-path list ends an entry
      {";a;", {"", "a"}},    // a list without "." begins with ";": an empty entry
      {"a;;b", {"a", "", "b"}},
  };
  for (const auto &c : cases) {
    Entries got = splitEntries(c.value);
    ok(got == c.entries, "split \"%s\": expected %s, got %s", c.value, joined(c.entries).c_str(),
       joined(got).c_str());
  }
}

void testMarkChanges() {
  const struct {
    const char *what;
    Entries before;
    Entries after;
    const char *marked;  // the entries in order, each after its mark: + added, - removed, . kept
  } cases[] = {
      {"put in front",
       {"w", "s"},
       {"r\\BIN", "r\\FUNCTION", "w", "s"},
       "+r\\BIN +r\\FUNCTION .w .s"},
      {"unchanged", {"a", "b"}, {"a", "b"}, ".a .b"},
      {"from nothing", {}, {".", "x"}, "+. +x"},
      {"between kept entries", {"a", "b", "c"}, {"x", "a", "y", "b", "c"}, "+x .a +y .b .c"},
      {"an entry that was there already", {"a"}, {"a", "a"}, ".a +a"},
      {"one changed, where it stood", {"a", "b", "c"}, {"a", "B", "c"}, ".a -b +B .c"},
      {"one lost", {"a", "b", "c"}, {"a", "c"}, ".a -b .c"},
      {"the first lost", {"a", "b"}, {"b"}, "-a .b"},
      {"all removed", {"a", "b"}, {}, "-a -b"},
      {"rewritten whole",
       {"C:\\\xD0\x9F\\bin", "w"},
       {"x", "C:\\?\\bin", "w"},
       "-C:\\\xD0\x9F\\bin +x +C:\\?\\bin .w"},
  };
  for (const auto &c : cases) {
    std::vector<EnvEntry> marked = markChanges(c.before, c.after);
    std::string got;
    for (const EnvEntry &entry : marked) {
      if (!got.empty()) got += ' ';
      got += entry.mark == ENTRY_ADDED ? '+' : entry.mark == ENTRY_REMOVED ? '-' : '.';
      got += entry.text;
    }
    ok(got == c.marked, "%s: expected %s, got %s", c.what, c.marked, got.c_str());
  }
}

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

OssTraceDatum datumOf(const void *bytes, uint32_t kept, uint64_t size) {
  OssTraceDatum datum;
  memset(&datum, 0, sizeof datum);
  datum.size = size;
  datum.kept = kept;
  memcpy(datum.bytes, bytes, kept);
  return datum;
}

void testDescribeDatum() {
  uint32_t code = 0x800F00C2;
  DatumView view = describeDatum(datumOf(&code, 4, 4));
  ok(view.isNumber && view.number == 0x800F00C2, "a 4-byte datum reads as its number");
  ok(view.codeName != nullptr && strcmp(view.codeName, "RC_BUFFER_TOO_SMALL") == 0,
     "a result code is named");

  uint32_t error = 203;
  view = describeDatum(datumOf(&error, 4, 4));
  ok(view.isNumber && view.number == 203 && view.codeName == nullptr && !view.isText,
     "an error code is a number without a result code's name");

  char buffer[261] = "C:\\qrn";
  view = describeDatum(datumOf(buffer, sizeof buffer, sizeof buffer));
  ok(view.isText && view.text == "C:\\qrn" && !view.truncated && view.size == 261,
     "a text buffer reads as its text, got \"%s\"", view.text.c_str());

  const unsigned char binary[] = {0x01, 0x02, 0xFF};
  view = describeDatum(datumOf(binary, 3, 3));
  ok(!view.isNumber && !view.isText && view.hex == "0102FF", "binary bytes in hex, got %s",
     view.hex.c_str());

  std::string longText(OSS_TRACE_DATUM_BYTES, 'x');
  view = describeDatum(datumOf(longText.data(), OSS_TRACE_DATUM_BYTES, 900));
  ok(view.isText && view.truncated, "a text longer than the service kept is marked cut");
}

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
  const struct {
    const char *modulePath;
    const char *root;
  } cases[] = {
      {"C:\\Program Files\\VYN\\QRN\\COPY1\\BIN\\QRNINSTALL_ZUDUVED364.dll",
       "C:\\Program Files\\VYN\\QRN\\COPY1"},
      {"C:\\BIN\\x.dll", "C:"},  // the folder right under the drive: the drive is the root
      {"C:\\x.dll", ""},         // directly under a drive root: no root
      {"x.dll", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    std::string got = installRootOfModule(c.modulePath);
    ok(got == c.root, "root of %s: expected \"%s\", got \"%s\"", c.modulePath, c.root, got.c_str());
  }
}

EnvValue valueOf(const std::string &text) {
  EnvValue value;
  value.set = true;
  value.value = text;
  return value;
}

// A PATH of distinct entries, exactly `length` characters.
std::string pathOfLength(size_t length) {
  std::string path;
  for (unsigned i = 0; path.size() < length; ++i) {
    char entry[32];
    snprintf(entry, sizeof entry, "%sC:\\e%05u", path.empty() ? "" : ";", i);
    path += entry;
  }
  return path.substr(0, length);
}

// The edges of the findings that a set-up under Wine does not reach.
void testDecideFindings() {
  const std::string root = "C:\\r";
  const std::string additions = root + "\\BIN;" + root + "\\FUNCTION;";
  const struct {
    const char *what;
    std::string pathBefore;
    std::string pathAfter;
    std::string classPathAfter;
    const char *code;
    Entries subjects;  // of the findings with that code, in order
  } cases[] = {
      {"no room: the load added nothing",
       pathOfLength(32750),
       pathOfLength(32750),
       "",
       "PATH_AT_LIMIT",
       {"PATH: 32,750 characters; with this copy's folders 32,773"}},
      {"little room after the load",
       pathOfLength(32150),
       additions + pathOfLength(32150),
       "",
       "PATH_AT_LIMIT",
       {"PATH: 32,173 characters after the load; 593 remain of 32,766"}},
      {"600 characters remain",
       pathOfLength(32143),
       additions + pathOfLength(32143),
       "",
       "PATH_AT_LIMIT",
       {}},
      {"an entry three times, another twice: one finding each",
       "w",
       additions + "w",
       "a;A;a;b;B",
       "REPEATED_ENTRY",
       {"CLASSPATH entries 1 and 2: A", "CLASSPATH entries 4 and 5: B"}},
      {"empty entries are no repeats", "w", additions + "w", ";;x;", "REPEATED_ENTRY", {}},
      {"PATH that begins with this copy's BIN in another case",
       "c:\\R\\bin;w",
       "c:\\R\\bin;w",
       "",
       "ROOT_PREFIX_AS_TEXT",
       {}},
      {"PATH that begins with the root itself",
       "C:\\r;w",
       "C:\\r;w",
       "",
       "ROOT_PREFIX_AS_TEXT",
       {"first entry of PATH: C:\\r; install root: C:\\r"}},
  };
  for (const auto &c : cases) {
    CheckFacts facts;
    facts.root = root;
    facts.rootInAnsi = true;
    facts.ansiRoot = root;
    facts.functionIsFolder = true;
    facts.path = describeChange("PATH", valueOf(c.pathBefore), valueOf(c.pathAfter));
    facts.classPath = describeChange("CLASSPATH", EnvValue(), valueOf(c.classPathAfter));
    Entries got;
    for (const Finding &finding : decideFindings(facts)) {
      if (strcmp(finding.code, c.code) == 0) got.push_back(finding.subject);
    }
    ok(got == c.subjects, "%s: expected %s, got %s", c.what, joined(c.subjects).c_str(),
       joined(got).c_str());
  }
}

}  // namespace

int main() {
  testSplitEntries();
  testMarkChanges();
  testBuildDate();
  testJsonString();
  testDescribeDatum();
  testExitValues();
  testInstallRootOfModule();
  testDecideFindings();
  return wineTestSummary();
}
