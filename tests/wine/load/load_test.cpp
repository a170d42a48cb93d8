// The real DLL loaded from install trees laid out on disk, one scenario per process: what
// its process attach does to PATH and CLASSPATH, what it reports to the trace service, and
// what the module imports.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <functional>
#include <string>
#include <vector>

#include "install_tree.h"
#include "load_trace.h"
#include "ossse_test.h"
#include "wine_test.h"

namespace {

const char kLibrary[] = "QRNINSTALL_ZUDUVED364.dll";
const char kOldPath[] = "C:\\windows\\system32;C:\\windows";
const char kOldClassPath[] = "C:\\lib\\x.jar";

// Wine stores no environment value longer than this.
const size_t kLongestStorableValue = 32766;

std::string upperCase(std::string text) {
  for (char &c : text) {
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  }
  return text;
}

// Every '@' of the pattern stands for the text.
std::string expand(const char *pattern, const std::string &text) {
  std::string result;
  for (const char *p = pattern; *p != '\0'; ++p) {
    if (*p == '@') {
      result += text;
    } else {
      result += *p;
    }
  }
  return result;
}

// The variable as the test wants it before a load; null unsets it.
void setVariable(const char *name, const char *value) {
  ok(SetEnvironmentVariableA(name, value) != 0, "%s should be set before the load", name);
}

void setVariable(const char *name, const std::string &value) { setVariable(name, value.c_str()); }

HMODULE loadFrom(const std::string &moduleDirectory) {
  HMODULE module = LoadLibraryExA((moduleDirectory + "\\" + kLibrary).c_str(), nullptr,
                                  LOAD_WITH_ALTERED_SEARCH_PATH);
  ok(module != nullptr, "the DLL in %s should load, error %lu", moduleDirectory.c_str(),
     GetLastError());
  return module;
}

// Lays out C:\qrn-tests\<name> with the libraries in <root>\<moduleFolder> and returns the
// root. Entries: "d:<relative>" a folder, "f:<relative>" a plain file, "h:<relative>" a
// read-only, hidden, system file.
std::string layOutTree(const char *name, const char *moduleFolder,
                       const std::vector<std::string> &entries = {}) {
  std::string root = freshDirectory(name);
  std::string modules = root + "\\" + moduleFolder;
  ok(makeDirectories(modules), "%s should be made", modules.c_str());
  ok(copyLibraries(modules), "the libraries should be copied into %s", modules.c_str());
  for (const std::string &entry : entries) {
    std::string path = root + "\\" + entry.substr(2);
    bool made;
    if (entry[0] == 'd') {
      made = makeDirectories(path);
    } else {
      made = makeDirectories(path.substr(0, path.rfind('\\'))) && writeFile(path, "archive");
      if (made && entry[0] == 'h') {
        made = SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                    FILE_ATTRIBUTE_SYSTEM) != 0;
      }
    }
    ok(made, "%s should be laid out", path.c_str());
  }
  return root;
}

std::string pathAdditionsOf(const std::string &root) {
  return root + "\\BIN;" + root + "\\FUNCTION;";
}

void expectVariable(const char *name, const std::string &expected) {
  std::string value = environmentValue(name);
  ok(value == expected, "%s should be\n    %s\n  is\n    %s", name, expected.c_str(),
     value.c_str());
}

// ---- the stand-in trace service's records of this process

// The records of a load: every one is wanted, so none may have been dropped.
std::vector<OssTraceRecord> loadRecords() {
  ossTraceSwitch(0);
  ok(ossTraceDropped() == 0, "no trace record should be dropped, %u were",
     (unsigned)ossTraceDropped());
  return traceStop();
}

std::string datumText(const OssTraceDatum &datum) {
  const char *bytes = (const char *)datum.bytes;
  return std::string(bytes, strnlen(bytes, datum.kept));
}

// The data point carries one datum of the size, whose text is the expected one; with
// zeroTail every byte behind the text is zero too.
void expectTextPoint(const std::vector<OssTraceRecord> &records, uint32_t point,
                     const std::string &text, uint64_t size, bool zeroTail) {
  const OssTraceRecord *record = findPoint(records, kProbeDllMain, point);
  if (!ok(record != nullptr, "DllMain should record point %u", (unsigned)point)) return;
  const OssTraceDatum &datum = record->data[0];
  ok(record->count == 1 && datum.flags == 0 && datum.size == size,
     "point %u should be one datum of %llu bytes, is %llu of %llu", (unsigned)point,
     (unsigned long long)size, (unsigned long long)record->count, (unsigned long long)datum.size);
  ok(datumText(datum) == text, "point %u should hold %s, holds %s", (unsigned)point, text.c_str(),
     datumText(datum).c_str());
  if (zeroTail) {
    bool zero = datum.kept == size;
    for (uint32_t i = (uint32_t)text.size(); zero && i < datum.kept; ++i) {
      zero = datum.bytes[i] == 0;
    }
    ok(zero, "every byte of point %u behind the text should be zero", (unsigned)point);
  }
}

// ---- watching what the DLL asks SetEnvironmentVariableW to store
//
// Wine reports success for a value longer than it can store and keeps something else, so
// the value itself is taken at the call, and the DLL must never hand over such a value. The DLL
// binds its imports when it is loaded: the export entry of kernel32 is pointed at a watcher before
// that, which notes the value and passes the call on. The test's own calls were bound at its start
// and are not watched.

struct EnvironmentWrite {
  std::string name;
  std::string value;
};

std::vector<EnvironmentWrite> g_writes;
BOOL(WINAPI *g_realSetEnvironmentVariableW)(LPCWSTR, LPCWSTR);

// The values here are plain ASCII: one byte for each wide character.
std::string narrowed(LPCWSTR pwsz) {
  std::string text;
  for (; *pwsz != 0; ++pwsz) text += *pwsz < 0x80 ? (char)*pwsz : '?';
  return text;
}

BOOL WINAPI watchedSetEnvironmentVariableW(LPCWSTR pwszName, LPCWSTR pwszValue) {
  g_writes.push_back(
      {pwszName ? narrowed(pwszName) : "<null>", pwszValue ? narrowed(pwszValue) : "<null>"});
  // Wine reports success for a longer value but reads stray memory on the way (it then
  // keeps a garbage value, or faults, depending on what lies on the stack): such a value
  // is only noted, and the call reports the success that Wine reports.
  if (pwszValue != nullptr && wcslen(pwszValue) > kLongestStorableValue) return TRUE;
  return g_realSetEnvironmentVariableW(pwszName, pwszValue);
}

bool watchEnvironmentWrites() {
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  if (kernel32 == nullptr) return false;
  g_realSetEnvironmentVariableW =
      (BOOL(WINAPI *)(LPCWSTR, LPCWSTR))(void *)GetProcAddress(kernel32, "SetEnvironmentVariableW");
  if (g_realSetEnvironmentVariableW == nullptr) return false;

  BYTE *base = (BYTE *)kernel32;
  const IMAGE_NT_HEADERS64 *nt =
      (const IMAGE_NT_HEADERS64 *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const IMAGE_EXPORT_DIRECTORY *exports =
      (const IMAGE_EXPORT_DIRECTORY *)(base + directory.VirtualAddress);
  const DWORD *names = (const DWORD *)(base + exports->AddressOfNames);
  const WORD *ordinals = (const WORD *)(base + exports->AddressOfNameOrdinals);
  DWORD *functions = (DWORD *)(base + exports->AddressOfFunctions);
  DWORD *slot = nullptr;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    if (strcmp((const char *)(base + names[i]), "SetEnvironmentVariableW") == 0) {
      slot = &functions[ordinals[i]];
    }
  }
  if (slot == nullptr) return false;

  // An export entry is a 32-bit offset from the module: the jump to the watcher must lie
  // within 4 GB above kernel32.
  BYTE *stub = nullptr;
  uintptr_t from = ((uintptr_t)base + nt->OptionalHeader.SizeOfImage + 0xFFFF) & ~(uintptr_t)0xFFFF;
  for (uintptr_t at = from; stub == nullptr && at < (uintptr_t)base + 0xF0000000u; at += 0x10000) {
    stub = (BYTE *)VirtualAlloc((void *)at, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
  }
  if (stub == nullptr) return false;
  uint64_t target = (uint64_t)(uintptr_t)&watchedSetEnvironmentVariableW;
  stub[0] = 0x48;  // mov rax, target
  stub[1] = 0xB8;
  memcpy(stub + 2, &target, sizeof target);
  stub[10] = 0xFF;  // jmp rax
  stub[11] = 0xE0;
  FlushInstructionCache(GetCurrentProcess(), stub, 12);

  DWORD protection;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return false;
  *slot = (DWORD)(stub - base);
  VirtualProtect(slot, sizeof *slot, protection, &protection);
  return (void *)GetProcAddress(kernel32, "SetEnvironmentVariableW") == (void *)stub;
}

// Whatever the scenario, no value the DLL handed over was longer than the environment holds.
void expectNoLongWrite() {
  for (const EnvironmentWrite &write : g_writes) {
    ok(write.value.size() <= kLongestStorableValue,
       "no value of more than %lu characters should reach SetEnvironmentVariableW; %s got %lu",
       (unsigned long)kLongestStorableValue, write.name.c_str(), (unsigned long)write.value.size());
  }
}

void expectWrites(const std::vector<EnvironmentWrite> &expected) {
  if (!ok(g_writes.size() == expected.size(), "the DLL should set %lu variables, set %lu",
          (unsigned long)expected.size(), (unsigned long)g_writes.size())) {
    return;
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string &value = g_writes[i].value;
    const std::string &wanted = expected[i].value;
    size_t differ = 0;
    while (differ < value.size() && differ < wanted.size() && value[differ] == wanted[differ]) {
      ++differ;
    }
    ok(g_writes[i].name == expected[i].name && value == wanted,
       "write %lu should set %s to %lu characters, sets %s to %lu, differing from character %lu",
       (unsigned long)i, expected[i].name.c_str(), (unsigned long)wanted.size(),
       g_writes[i].name.c_str(), (unsigned long)value.size(), (unsigned long)differ);
  }
}

// A value of exactly the length: the start, then filler entries.
std::string valueOfLength(const char *start, size_t length) {
  std::string value = start;
  for (unsigned i = 0; value.size() < length; ++i) {
    char part[32];
    snprintf(part, sizeof part, ";C:\\dir%05u", i);
    value += part;
  }
  value.resize(length);
  return value;
}

// ---- scenarios

void scenarioComposesPath() {
  std::string root = layOutTree("composes-path", "BIN");
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", kOldClassPath);
  loadFrom(root + "\\BIN");
  expectVariable("PATH", pathAdditionsOf(root) + kOldPath);
  // Only "bin" is present ("BIN" holds the DLL and names are found in any case).
  expectVariable("CLASSPATH", ";" + root + "\\bin;" + kOldClassPath);
}

// What is present under the root decides the list put in front of CLASSPATH.
struct ClassPathCase {
  const char *name;
  const char *moduleFolder;  // "BIN" makes the candidate "bin" present
  std::vector<std::string> entries;
  const char *list;  // '@' stands for the root
};

const ClassPathCase kClassPathCases[] = {
    {"java-jcc-bin-common",
     "BIN",
     {"d:java", "f:java\\qrnjcc.jar", "f:java\\common.jar"},
     ".;@\\java\\qrnjcc.jar;@\\bin;@\\java\\common.jar;"},
    {"all-in-order",
     "BIN",
     {"f:java\\common.jar", "f:tools\\qrnXTrigger.jar", "f:java\\sqlj.zip", "f:java\\qrnjcc.jar",
      "f:java\\qrnjava.zip"},
     ".;@\\java\\qrnjava.zip;@\\java\\qrnjcc.jar;@\\java\\sqlj.zip;@\\bin;"
     "@\\tools\\qrnXTrigger.jar;@\\java\\common.jar;"},
    {"bin-only", "BIN", {}, ";@\\bin;"},
    {"java-only", "lib", {"d:java"}, ".;"},
    {"java-and-trigger",
     "lib",
     {"d:java", "f:tools\\qrnXTrigger.jar"},
     ".;@\\tools\\qrnXTrigger.jar;"},
    {"java-and-sqlj", "lib", {"f:java\\sqlj.zip"}, ".;@\\java\\sqlj.zip;"},
    {"trigger-without-java", "lib", {"f:tools\\qrnXTrigger.jar"}, ";@\\tools\\qrnXTrigger.jar;"},
    {"nothing", "lib", {"d:tools", "f:java.zip"}, ""},
    {"java-is-a-file",
     "BIN",
     {"f:java", "f:tools\\qrnXTrigger.jar"},
     ";@\\bin;@\\tools\\qrnXTrigger.jar;"},
    {"bin-is-a-file", "lib", {"d:java", "f:bin"}, ".;"},
    {"archives-that-are-folders",
     "lib",
     {"d:java\\qrnjava.zip", "d:tools\\qrnXTrigger.jar", "f:java\\common.jar"},
     ".;@\\java\\common.jar;"},
    {"hidden-read-only-archives",
     "lib",
     {"d:java", "h:java\\qrnjava.zip", "h:tools\\qrnXTrigger.jar"},
     ".;@\\java\\qrnjava.zip;@\\tools\\qrnXTrigger.jar;"},
    {"upper-case-names-on-disk",
     "lib",
     {"d:JAVA", "f:JAVA\\QRNJCC.JAR", "d:BIN"},
     ".;@\\java\\qrnjcc.jar;@\\bin;"},
};

void runClassPathCase(const ClassPathCase &c) {
  std::string root = layOutTree(("cp-" + std::string(c.name)).c_str(), c.moduleFolder, c.entries);
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", kOldClassPath);
  loadFrom(root + "\\" + c.moduleFolder);
  // BIN and FUNCTION are named whether they exist or not.
  expectVariable("PATH", pathAdditionsOf(root) + kOldPath);
  // An empty list leaves CLASSPATH as it was.
  expectVariable("CLASSPATH", expand(c.list, root) + kOldClassPath);
}

// The old CLASSPATH against the list ".;<root>\bin;" of a tree with "java" and "BIN".
struct OldClassPathCase {
  const char *name;
  const char *oldValue;  // null: not set; '@' stands for the root
  const char *expected;
  bool upperCaseRoot;  // the root as it stands in oldValue and expected
};

const OldClassPathCase kOldClassPathCases[] = {
    {"not-set", nullptr, ".;@\\bin;", false},
    {"begins-with-list-in-other-case", ".;@\\BIN;C:\\lib\\x.jar", ".;@\\BIN;C:\\lib\\x.jar", true},
    {"equals-list", ".;@\\bin;", ".;@\\bin;", false},
    {"shorter-than-list", ".;", ".;@\\bin;.;", false},
    {"list-not-in-front", "C:\\lib\\x.jar;.;@\\bin;", ".;@\\bin;C:\\lib\\x.jar;.;@\\bin;", false},
};

void runOldClassPathCase(const OldClassPathCase &c) {
  std::string root = layOutTree(("old-cp-" + std::string(c.name)).c_str(), "BIN", {"d:java"});
  std::string written = c.upperCaseRoot ? upperCase(root) : root;
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", c.oldValue ? expand(c.oldValue, written).c_str() : nullptr);
  traceStart();
  loadFrom(root + "\\BIN");
  std::vector<OssTraceRecord> records = loadRecords();
  expectVariable("PATH", pathAdditionsOf(root) + kOldPath);
  expectVariable("CLASSPATH", expand(c.expected, written));

  const OssTraceRecord *notSet = findPoint(records, kProbeAddThisToPath, 120);
  if (c.oldValue == nullptr) {
    // Not set is no failure: the error is recorded and the list stands alone.
    if (ok(notSet != nullptr, "point 120 should record that CLASSPATH is not set")) {
      ok(notSet->data[0].size == 4 && datumNumber(notSet->data[0]) == ERROR_ENVVAR_NOT_FOUND,
         "point 120 should hold 203 in 4 bytes, holds %llu in %llu",
         (unsigned long long)datumNumber(notSet->data[0]),
         (unsigned long long)notSet->data[0].size);
    }
  } else {
    ok(notSet == nullptr, "a CLASSPATH that is set should record no point 120");
  }
  ok(!records.empty() && describe(records.back()) == "sqloAddThisToPATH exit 1",
     "sqloAddThisToPATH should end with success");
}

// A variable that is set but empty reads as 0 and Wine leaves the last error as it was:
// with a stale code from before the load, either variable must still count as empty, not
// as unreadable.
void runEmptyVariable(const char *name) {
  std::string root = layOutTree((std::string(name) + "-empty").c_str(), "BIN", {"d:java"});
  const bool emptyPath = strcmp(name, "PATH") == 0;
  setVariable("PATH", emptyPath ? "" : kOldPath);
  setVariable("CLASSPATH", emptyPath ? kOldClassPath : "");
  traceStart();
  SetLastError(ERROR_ALREADY_EXISTS);
  loadFrom(root + "\\BIN");
  std::vector<OssTraceRecord> records = loadRecords();
  expectVariable("PATH", pathAdditionsOf(root) + (emptyPath ? "" : kOldPath));
  expectVariable("CLASSPATH", ".;" + root + "\\bin;" + (emptyPath ? kOldClassPath : ""));
  expectSequence(records,
                 {"DllMain entry", "DllMain point 60", "DllMain point 80", "DllMain exit 1",
                  "sqloAddThisToPATH entry", "sqloGetClassPathEntries entry",
                  "sqloGetClassPathEntries exit 0", "sqloAddThisToPATH exit 1"});
}

void scenarioPathNotSet() {
  std::string root = layOutTree("path-not-set", "BIN", {"d:java"});
  setVariable("PATH", nullptr);
  setVariable("CLASSPATH", kOldClassPath);
  traceStart();
  loadFrom(root + "\\BIN");
  std::vector<OssTraceRecord> records = loadRecords();
  expectVariable("PATH", "<not set>");
  expectVariable("CLASSPATH", kOldClassPath);
  expectSequence(records, {"DllMain entry", "DllMain point 60", "DllMain point 80",
                           "DllMain exit 1", "sqloAddThisToPATH entry",
                           "sqloAddThisToPATH point 20", "sqloAddThisToPATH exit 0"});
  const OssTraceRecord *error = findPoint(records, kProbeAddThisToPath, 20);
  ok(error != nullptr && error->data[0].size == 4 &&
         datumNumber(error->data[0]) == ERROR_ENVVAR_NOT_FOUND,
     "point 20 should hold 203 in 4 bytes");
}

// PATH already begins with the root, in another letter case: the work is taken as done.
void scenarioPathHasRootInOtherCase() {
  std::string root = layOutTree("path-other-case", "BIN", {"d:java"});
  std::string oldPath = upperCase(root) + "\\bin;" + kOldPath;
  setVariable("PATH", oldPath);
  setVariable("CLASSPATH", kOldClassPath);
  ok(watchEnvironmentWrites(), "SetEnvironmentVariableW should be watched");
  traceStart();
  loadFrom(root + "\\BIN");
  std::vector<OssTraceRecord> records = loadRecords();
  expectVariable("PATH", oldPath);
  expectVariable("CLASSPATH", kOldClassPath);
  expectWrites({});
  // CLASSPATH is not even examined: the list is never asked for.
  expectSequence(records,
                 {"DllMain entry", "DllMain point 60", "DllMain point 80", "DllMain exit 1",
                  "sqloAddThisToPATH entry", "sqloAddThisToPATH exit 1"});
}

// Unloaded and loaded again from the same tree: the fresh module derives its root again and
// finds PATH done.
void scenarioReloadSameTree() {
  std::string root = layOutTree("reload-same-tree", "BIN", {"d:java"});
  std::string library = root + "\\BIN\\" + kLibrary;
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", kOldClassPath);
  HMODULE first = loadFrom(root + "\\BIN");
  std::string path = pathAdditionsOf(root) + kOldPath;
  std::string classPath = ".;" + root + "\\bin;" + kOldClassPath;
  expectVariable("PATH", path);
  expectVariable("CLASSPATH", classPath);
  if (first != nullptr) FreeLibrary(first);
  ok(GetModuleHandleA(library.c_str()) == nullptr, "the DLL should be unloaded");

  traceStart();
  loadFrom(root + "\\BIN");
  std::vector<OssTraceRecord> records = loadRecords();
  expectVariable("PATH", path);
  expectVariable("CLASSPATH", classPath);
  expectSequence(records,
                 {"DllMain entry", "DllMain point 60", "DllMain point 80", "DllMain exit 1",
                  "sqloAddThisToPATH entry", "sqloAddThisToPATH exit 1"});
  expectTextPoint(records, 80, root, 261, true);
}

// A second tree whose root is a textual prefix of the first root: PATH already begins with
// it, so the second module changes nothing.
void scenarioSecondTreeWithinFirst() {
  std::string outer = layOutTree("second-tree", "BIN", {"d:java"});
  std::string inner = outer + "\\first";
  ok(makeDirectories(inner + "\\BIN") && copyLibraries(inner + "\\BIN"),
     "the first tree should be laid out in %s", inner.c_str());
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", kOldClassPath);
  HMODULE first = loadFrom(inner + "\\BIN");
  std::string path = pathAdditionsOf(inner) + kOldPath;
  std::string classPath = ";" + inner + "\\bin;" + kOldClassPath;
  expectVariable("PATH", path);
  expectVariable("CLASSPATH", classPath);

  HMODULE second = loadFrom(outer + "\\BIN");
  ok(second != nullptr && second != first, "the second tree's DLL should be its own module");
  expectVariable("PATH", path);
  expectVariable("CLASSPATH", classPath);
}

// A second, unrelated tree is a module of its own with its own root and list: its
// additions go in front of the first tree's.
void scenarioSecondTreeElsewhere() {
  std::string first = layOutTree("second-elsewhere-a", "BIN");
  std::string second = layOutTree("second-elsewhere-b", "BIN", {"d:java"});
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", kOldClassPath);
  HMODULE a = loadFrom(first + "\\BIN");
  HMODULE b = loadFrom(second + "\\BIN");
  ok(a != nullptr && b != nullptr && a != b, "the two trees' DLLs should be two modules");
  expectVariable("PATH", pathAdditionsOf(second) + pathAdditionsOf(first) + kOldPath);
  expectVariable("CLASSPATH", ".;" + second + "\\bin;" + ";" + first + "\\bin;" + kOldClassPath);
}

// A PATH at the edge of the work buffer: 32,765 characters are read in one go, 32,766 are
// read again into a buffer of the reported size. The new PATH would be longer than Wine
// can store: it is refused as a failed set, so neither variable is written.
void runLongPath(size_t length) {
  std::string name = "long-path-" + std::to_string(length);
  std::string root = layOutTree(name.c_str(), "BIN");
  std::string oldPath = valueOfLength(kOldPath, length);
  setVariable("PATH", oldPath);
  setVariable("CLASSPATH", kOldClassPath);
  ok(environmentValue("PATH") == oldPath, "Wine should store a PATH of %lu characters",
     (unsigned long)length);
  ok(watchEnvironmentWrites(), "SetEnvironmentVariableW should be watched");
  traceStart();
  loadFrom(root + "\\BIN");
  std::vector<OssTraceRecord> records = loadRecords();

  expectWrites({});
  expectSequence(records, {"DllMain entry", "DllMain point 60", "DllMain point 80",
                           "DllMain exit 1", "sqloAddThisToPATH entry",
                           "sqloAddThisToPATH point 70", "sqloAddThisToPATH exit 0"});
  expectVariable("PATH", oldPath);
  expectVariable("CLASSPATH", kOldClassPath);
}

// A new PATH of exactly the longest value that is set, and one character more, which is
// refused: then CLASSPATH is not even examined.
void runNewPathOfLength(size_t length) {
  std::string root = layOutTree(("new-path-" + std::to_string(length)).c_str(), "BIN");
  std::string oldPath = valueOfLength(kOldPath, length - pathAdditionsOf(root).size());
  std::string newPath = pathAdditionsOf(root) + oldPath;
  setVariable("PATH", oldPath);
  setVariable("CLASSPATH", kOldClassPath);
  ok(watchEnvironmentWrites(), "SetEnvironmentVariableW should be watched");
  traceStart();
  loadFrom(root + "\\BIN");
  std::vector<OssTraceRecord> records = loadRecords();

  std::string list = ";" + root + "\\bin;";
  if (length <= kLongestStorableValue) {
    expectWrites({{"PATH", newPath}, {"CLASSPATH", list + kOldClassPath}});
    expectSequence(records,
                   {"DllMain entry", "DllMain point 60", "DllMain point 80", "DllMain exit 1",
                    "sqloAddThisToPATH entry", "sqloGetClassPathEntries entry",
                    "sqloGetClassPathEntries exit 0", "sqloAddThisToPATH exit 1"});
    expectVariable("PATH", newPath);
    expectVariable("CLASSPATH", list + kOldClassPath);
  } else {
    expectWrites({});
    expectSequence(records, {"DllMain entry", "DllMain point 60", "DllMain point 80",
                             "DllMain exit 1", "sqloAddThisToPATH entry",
                             "sqloAddThisToPATH point 70", "sqloAddThisToPATH exit 0"});
    const OssTraceRecord *flag = findPoint(records, kProbeAddThisToPath, 70);
    ok(flag != nullptr && flag->data[0].size == 1 && datumNumber(flag->data[0]) == 1,
       "point 70 should hold the flag 1 in 1 byte");
    expectVariable("PATH", oldPath);
    expectVariable("CLASSPATH", kOldClassPath);
  }
}

// An old CLASSPATH that makes the new one just fit the work buffer, need an allocated one
// at the longest value that is set, pass that by one, or that is itself read into an
// allocated buffer. A new value past 32,766 characters is refused as a failed set.
struct NearLimitCase {
  const char *name;
  int newLengthBeyondLimit;  // length of list + old value, relative to 32,766
  bool oldFromHeap;          // the old value is exactly 32,766 characters instead
};

const NearLimitCase kNearLimitCases[] = {
    {"new-32765", -1, false},
    {"new-32766", 0, false},
    {"new-32767", 1, false},
    {"old-32766", 0, true},
};

void runNearLimitCase(const NearLimitCase &c) {
  std::string root = layOutTree(("cp-limit-" + std::string(c.name)).c_str(), "BIN");
  std::string list = ";" + root + "\\bin;";
  size_t oldLength = c.oldFromHeap ? kLongestStorableValue
                                   : kLongestStorableValue - list.size() + c.newLengthBeyondLimit;
  std::string oldClassPath = valueOfLength(kOldClassPath, oldLength);
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", oldClassPath);
  ok(environmentValue("CLASSPATH") == oldClassPath,
     "Wine should store a CLASSPATH of %lu characters", (unsigned long)oldLength);
  ok(watchEnvironmentWrites(), "SetEnvironmentVariableW should be watched");
  traceStart();
  loadFrom(root + "\\BIN");
  std::vector<OssTraceRecord> records = loadRecords();

  std::string expected = list + oldClassPath;
  const bool refused = expected.size() > kLongestStorableValue;
  if (refused) {
    expectWrites({{"PATH", pathAdditionsOf(root) + kOldPath}});
  } else {
    expectWrites({{"PATH", pathAdditionsOf(root) + kOldPath}, {"CLASSPATH", expected}});
  }
  std::vector<std::string> sequence = {"DllMain entry",
                                       "DllMain point 60",
                                       "DllMain point 80",
                                       "DllMain exit 1",
                                       "sqloAddThisToPATH entry",
                                       "sqloGetClassPathEntries entry",
                                       "sqloGetClassPathEntries exit 0"};
  if (refused) sequence.push_back("sqloAddThisToPATH point 170");
  sequence.push_back(refused ? "sqloAddThisToPATH exit 0" : "sqloAddThisToPATH exit 1");
  expectSequence(records, sequence);
  expectVariable("PATH", pathAdditionsOf(root) + kOldPath);
  expectVariable("CLASSPATH", refused ? oldClassPath : expected);
}

// ---- module paths at the edge of the entry's 261-byte buffer

std::wstring wide(const std::string &text) { return std::wstring(text.begin(), text.end()); }

// Folders and copies past 260 characters need the wide calls with the "\\?\" prefix.
bool makeLongDirectories(const std::string &path) {
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      std::wstring prefix = L"\\\\?\\" + wide(path.substr(0, i));
      if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
    }
  }
  return true;
}

bool copyLibrariesLong(const std::string &toDirectory) {
  std::string from = testProgramDirectory();
  for (const char *name : {kLibrary, "QRNOSSE_ZUDUVED364.dll"}) {
    std::wstring target = L"\\\\?\\" + wide(toDirectory + "\\" + name);
    if (!CopyFileW(wide(from + "\\" + name).c_str(), target.c_str(), FALSE)) return false;
  }
  return true;
}

// The DLL at a module path of exactly `length` characters, loaded with LoadLibraryExW as a
// long-path-aware process would. A path that fills the buffer (261 or more) is cut by the
// read: the entry takes that as a failed read (point 50, 122), derives no root, and the
// empty root leaves both variables as they were. 260 characters still work.
void runModulePathOfLength(size_t length) {
  std::string base = freshDirectory(("module-path-" + std::to_string(length)).c_str());
  const std::string tail = std::string("\\BIN\\") + kLibrary;
  std::string root = base + "\\" + std::string(length - base.size() - 1 - tail.size(), 'r');
  std::string library = root + tail;
  ok(library.size() == length, "the module path should have %lu characters, has %lu",
     (unsigned long)length, (unsigned long)library.size());
  ok(makeLongDirectories(root + "\\BIN") && copyLibrariesLong(root + "\\BIN"),
     "the tree should be laid out in %s", root.c_str());
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", kOldClassPath);
  ok(watchEnvironmentWrites(), "SetEnvironmentVariableW should be watched");
  traceStart();
  HMODULE module = LoadLibraryExW(wide(library).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  std::vector<OssTraceRecord> records = loadRecords();
  ok(module != nullptr, "the DLL should load from a path of %lu characters, error %lu",
     (unsigned long)length, GetLastError());

  if (length <= 260) {
    expectSequence(records,
                   {"DllMain entry", "DllMain point 60", "DllMain point 80", "DllMain exit 1",
                    "sqloAddThisToPATH entry", "sqloGetClassPathEntries entry",
                    "sqloGetClassPathEntries exit 0", "sqloAddThisToPATH exit 1"});
    expectTextPoint(records, 60, library, 261, false);
    expectTextPoint(records, 80, root, 261, true);
    expectVariable("PATH", pathAdditionsOf(root) + kOldPath);
    expectVariable("CLASSPATH", ";" + root + "\\bin;" + kOldClassPath);
    return;
  }
  expectSequence(records, {"DllMain entry", "DllMain point 50", "DllMain exit 0",
                           "sqloAddThisToPATH entry", "sqloAddThisToPATH exit 1"});
  const OssTraceRecord *error = findPoint(records, kProbeDllMain, 50);
  ok(error != nullptr && error->data[0].size == 4 &&
         datumNumber(error->data[0]) == ERROR_INSUFFICIENT_BUFFER,
     "point 50 should hold 122 in 4 bytes, holds %llu",
     error ? (unsigned long long)datumNumber(error->data[0]) : 0ull);
  expectWrites({});
  expectVariable("PATH", kOldPath);
  expectVariable("CLASSPATH", kOldClassPath);
}

// Directly under a drive root there is no folder above the module's: no install root, and
// the empty root counts as already in PATH.
void scenarioDriveRoot() {
  const std::string library = std::string("C:\\") + kLibrary;
  // Not beginning with "C:": a root taken as "C:" would then show.
  const char oldPath[] = "Z:\\usr\\bin;C:\\windows";
  ok(copyLibraries("C:"), "the libraries should be copied to C:\\");
  setVariable("PATH", oldPath);
  setVariable("CLASSPATH", kOldClassPath);
  ok(watchEnvironmentWrites(), "SetEnvironmentVariableW should be watched");
  traceStart();
  HMODULE module = LoadLibraryExA(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  std::vector<OssTraceRecord> records = loadRecords();
  ok(module != nullptr, "the DLL should load from %s, error %lu", library.c_str(), GetLastError());
  expectVariable("PATH", oldPath);
  expectVariable("CLASSPATH", kOldClassPath);
  expectWrites({});
  expectSequence(records,
                 {"DllMain entry", "DllMain point 60", "DllMain point 90", "DllMain exit 1",
                  "sqloAddThisToPATH entry", "sqloAddThisToPATH exit 1"});
  expectTextPoint(records, 60, library, 261, false);
  const OssTraceRecord *flag = findPoint(records, kProbeDllMain, 90);
  ok(flag != nullptr && flag->data[0].size == 1 && datumNumber(flag->data[0]) == 1,
     "point 90 should hold the flag 1 in 1 byte");

  if (module != nullptr) FreeLibrary(module);
  DeleteFileA(library.c_str());
  DeleteFileA("C:\\QRNOSSE_ZUDUVED364.dll");
}

// The whole record sequence of one load, and the form of every record.
void scenarioTraceInMemory() {
  std::string root = layOutTree("trace-in-memory", "BIN");
  std::string library = root + "\\BIN\\" + kLibrary;
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", kOldClassPath);
  traceStart();
  loadFrom(root + "\\BIN");
  std::vector<OssTraceRecord> records = loadRecords();

  expectSequence(records,
                 {"DllMain entry", "DllMain point 60", "DllMain point 80", "DllMain exit 1",
                  "sqloAddThisToPATH entry", "sqloGetClassPathEntries entry",
                  "sqloGetClassPathEntries exit 0", "sqloAddThisToPATH exit 1"});
  size_t dllMainExit = records.size();
  size_t firstUpdate = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].probe == kProbeDllMain && records[i].kind == OSS_TRACE_EXIT) dllMainExit = i;
    if (records[i].probe == kProbeAddThisToPath && firstUpdate == records.size()) firstUpdate = i;
  }
  ok(dllMainExit < firstUpdate,
     "DllMain's exit (record %lu) should precede every record of "
     "sqloAddThisToPATH (first %lu)",
     (unsigned long)dllMainExit, (unsigned long)firstUpdate);

  expectTextPoint(records, 60, library, 261, false);
  expectTextPoint(records, 80, root, 261, true);

  // Loading runs DllMain on the loading thread.
  uint64_t thread = (uint64_t)GetCurrentThreadId();
  for (const OssTraceRecord &record : records) {
    std::string what = describe(record);
    ok(record.threadId == thread, "%s should carry this thread's id %llu, carries %llu",
       what.c_str(), (unsigned long long)thread, (unsigned long long)record.threadId);
    if (record.kind == OSS_TRACE_ENTRY) {
      ok(record.reserved == 0 && record.form == 1000000,
         "%s should be (thread, probe, 0, 1000000), has %u, %u", what.c_str(),
         (unsigned)record.reserved, (unsigned)record.form);
    } else if (record.kind == OSS_TRACE_VAR) {
      ok(record.form == 3 && record.count == 1 && record.data[0].flags == 0,
         "%s should be (thread, probe, point, 3, 1, 0, size, address)", what.c_str());
    } else {
      ok(record.reserved == 0, "%s should end with 0", what.c_str());
    }
  }
}

// The trace file of a child process that loads the DLL with QRN_TRACE_FILE set.
const char kTraceFileTree[] = "C:\\qrn-tests\\trace-file";

void scenarioTraceFileChild() {
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", nullptr);
  loadFrom(std::string(kTraceFileTree) + "\\BIN");
}

std::vector<std::string> readLines(const std::string &path) {
  std::vector<std::string> lines;
  FILE *file = fopen(path.c_str(), "rb");
  if (file == nullptr) return lines;
  std::string line;
  for (int c; (c = fgetc(file)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += (char)c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  fclose(file);
  return lines;
}

void scenarioTraceFile() {
  std::string root = layOutTree("trace-file", "BIN");
  ok(root == kTraceFileTree, "the tree should be %s", kTraceFileTree);
  std::string library = root + "\\BIN\\" + kLibrary;
  std::string traceFile = root + "\\trace.txt";
  setVariable("QRN_TRACE_FILE", traceFile);

  char program[MAX_PATH + 1] = {0};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string command = std::string("\"") + program + "\" trace-file-child";
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  DWORD exitCode = 1;
  if (ok(CreateProcessA(program, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process) != 0,
         "the child should start, error %lu", GetLastError())) {
    ok(WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0, "the child should finish");
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  ok(exitCode == 0, "the child should pass, exit code %lu", exitCode);

  std::vector<std::string> lines = readLines(traceFile);
  // Every line is "tid <id> probe ...", all from the thread that loaded the DLL.
  std::vector<std::string> records;
  std::string thread;
  for (const std::string &line : lines) {
    size_t probe = line.find(" probe ");
    if (!ok(line.compare(0, 4, "tid ") == 0 && probe != std::string::npos,
            "a trace line should name thread and probe: %s", line.c_str())) {
      continue;
    }
    std::string id = line.substr(4, probe - 4);
    if (thread.empty()) thread = id;
    ok(id == thread, "every record should come from one thread: %s", line.c_str());
    records.push_back(line.substr(probe + 1));
  }
  std::string pointOf60 = "probe 0x187804DC point 60: (261 bytes) \"" + library + "\"";
  std::string pointOf80 = "probe 0x187804DC point 80: (261 bytes) \"" + root + "\" + " +
                          std::to_string(261 - root.size()) + " NUL";
  if (records.size() > 1 && records[1].compare(0, pointOf60.size(), pointOf60) == 0) {
    records[1] = pointOf60;  // the bytes behind the module path are not fixed
  }
  std::vector<std::string> expected = {
      "probe 0x187804DC entry",
      pointOf60,
      pointOf80,
      "probe 0x187804DC exit 0x0000000000000001",
      "probe 0x187804DB entry",
      "probe 0x1878051B entry",
      "probe 0x1878051B exit 0x0000000000000000",
      "probe 0x187804DB point 120: (4 bytes) 0x000000CB (203)",
      "probe 0x187804DB exit 0x0000000000000001",
  };
  ok(records == expected, "the trace file should read%s\n  reads%s", join(expected).c_str(),
     join(records).c_str());
}

// ---- the module's import table and header

std::string lowerCase(std::string text) {
  for (char &c : text) {
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  }
  return text;
}

bool contains(const std::vector<std::string> &list, const std::string &item) {
  for (const std::string &entry : list) {
    if (entry == item) return true;
  }
  return false;
}

void scenarioImportTable() {
  std::string root = layOutTree("import-table", "BIN");
  setVariable("PATH", kOldPath);
  setVariable("CLASSPATH", kOldClassPath);
  HMODULE module = loadFrom(root + "\\BIN");
  if (module == nullptr) return;

  const BYTE *base = (const BYTE *)module;
  const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)base;
  if (!ok(dos->e_magic == IMAGE_DOS_SIGNATURE, "the module should begin with MZ")) return;
  const IMAGE_NT_HEADERS64 *nt = (const IMAGE_NT_HEADERS64 *)(base + dos->e_lfanew);
  if (!ok(nt->Signature == IMAGE_NT_SIGNATURE, "the module should have PE headers")) return;
  ok(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64 &&
         nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC,
     "the module should be a 64-bit x64 image");
  ok((nt->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0,
     "the module should have the DLL characteristic");
  ok(nt->OptionalHeader.AddressOfEntryPoint != 0, "the module should have an entry point");

  // Each imported module, and the names imported from the trace service.
  const std::vector<std::string> allowed = {"kernel32.dll", "advapi32.dll", "msvcrt.dll",
                                            "qrnosse_zuduved364.dll"};
  const std::vector<std::string> serviceCalls = {"g_pGTCB",    "ossThreadID", "_gtraceEntry",
                                                 "_gtraceVar", "_gtraceExit", "ossSnprintf"};
  std::vector<std::string> modules;
  std::vector<std::string> fromService;
  const IMAGE_DATA_DIRECTORY &directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  ok(directory.VirtualAddress != 0, "the module should have an import directory");
  for (const IMAGE_IMPORT_DESCRIPTOR *import =
           (const IMAGE_IMPORT_DESCRIPTOR *)(base + directory.VirtualAddress);
       directory.VirtualAddress != 0 && import->Name != 0; ++import) {
    std::string name = (const char *)(base + import->Name);
    modules.push_back(lowerCase(name));
    ok(contains(allowed, lowerCase(name)), "the module should not import from %s", name.c_str());
    if (lowerCase(name) != "qrnosse_zuduved364.dll") continue;
    ok(import->OriginalFirstThunk != 0, "the trace service's imports should be named");
    if (import->OriginalFirstThunk == 0) continue;
    for (const IMAGE_THUNK_DATA64 *thunk =
             (const IMAGE_THUNK_DATA64 *)(base + import->OriginalFirstThunk);
         thunk->u1.AddressOfData != 0; ++thunk) {
      if (!ok(!IMAGE_SNAP_BY_ORDINAL64(thunk->u1.Ordinal),
              "the trace service should be imported by name")) {
        continue;
      }
      const IMAGE_IMPORT_BY_NAME *byName =
          (const IMAGE_IMPORT_BY_NAME *)(base + thunk->u1.AddressOfData);
      fromService.push_back((const char *)byName->Name);
    }
  }
  ok(contains(modules, "kernel32.dll"), "the module should import from KERNEL32.dll");
  ok(contains(modules, "qrnosse_zuduved364.dll"),
     "the module should import from QRNOSSE_ZUDUVED364.dll");
  for (const std::string &name : fromService) {
    ok(contains(serviceCalls, name), "the module should not import %s from the trace service",
       name.c_str());
  }
  for (const char *name : {"g_pGTCB", "ossThreadID", "_gtraceEntry", "_gtraceVar", "_gtraceExit"}) {
    ok(contains(fromService, name), "the module should import %s from the trace service", name);
  }
  const IMAGE_DATA_DIRECTORY &delayed =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
  ok(delayed.VirtualAddress == 0 && delayed.Size == 0, "the module should delay no import");
}

struct Scenario {
  std::string name;
  std::function<void()> run;
};

std::vector<Scenario> scenarios() {
  std::vector<Scenario> list = {
      {"composes-path", scenarioComposesPath},
      {"classpath-empty", [] { runEmptyVariable("CLASSPATH"); }},
      {"path-empty", [] { runEmptyVariable("PATH"); }},
      {"path-not-set", scenarioPathNotSet},
      {"path-other-case", scenarioPathHasRootInOtherCase},
      {"reload-same-tree", scenarioReloadSameTree},
      {"second-tree-within-first", scenarioSecondTreeWithinFirst},
      {"second-tree-elsewhere", scenarioSecondTreeElsewhere},
      {"long-path.32765", [] { runLongPath(32765); }},
      {"long-path.32766", [] { runLongPath(32766); }},
      {"new-path.32766", [] { runNewPathOfLength(32766); }},
      {"new-path.32767", [] { runNewPathOfLength(32767); }},
      {"module-path.260", [] { runModulePathOfLength(260); }},
      {"module-path.261", [] { runModulePathOfLength(261); }},
      {"module-path.300", [] { runModulePathOfLength(300); }},
      {"drive-root", scenarioDriveRoot},
      {"trace-in-memory", scenarioTraceInMemory},
      {"trace-file", scenarioTraceFile},
      // Started by trace-file, not on its own.
      {"trace-file-child", scenarioTraceFileChild},
      {"import-table", scenarioImportTable},
  };
  for (const ClassPathCase &c : kClassPathCases) {
    list.push_back({std::string("class-path.") + c.name, [&c] { runClassPathCase(c); }});
  }
  for (const OldClassPathCase &c : kOldClassPathCases) {
    list.push_back({std::string("old-classpath.") + c.name, [&c] { runOldClassPathCase(c); }});
  }
  for (const NearLimitCase &c : kNearLimitCases) {
    list.push_back({std::string("classpath-limit.") + c.name, [&c] { runNearLimitCase(c); }});
  }
  return list;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    printf("usage: load_test <scenario>\n");
    return 2;
  }
  for (const Scenario &scenario : scenarios()) {
    if (scenario.name == argv[1]) {
      scenario.run();
      expectNoLongWrite();
      return wineTestSummary();
    }
  }
  printf("no scenario %s\n", argv[1]);
  return 2;
}
