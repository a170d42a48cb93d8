// The real DLL loaded where the ANSI code page cannot show every character, one scenario
// per process: under 1252, PATH and CLASSPATH entries and an install tree outside the code
// page; under 932 (a double-byte page), folders whose characters have the trail byte 0x5C.
// Everything here is set, laid out and read back through the wide calls, so that nothing
// the test does passes through the code page.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "install_tree.h"
#include "load_trace.h"
#include "ossse_test.h"
#include "wine_test.h"

namespace {

const wchar_t kLibrary[] = L"QRNINSTALL_ZUDUVED364.dll";

// For the messages: wide text as UTF-8.
std::string utf8(const std::wstring &text) {
  int n =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? (size_t)n : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, nullptr, nullptr);
  }
  return out;
}

void expectCodePage(UINT codePage) {
  ok(GetACP() == codePage, "the ANSI code page should be %u, is %u", codePage, GetACP());
}

std::wstring wideEnvironmentValue(const wchar_t *name) {
  SetLastError(ERROR_SUCCESS);
  DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? L"<not set>" : L"";
  std::vector<wchar_t> buffer(needed + 1);
  DWORD n = GetEnvironmentVariableW(name, buffer.data(), needed + 1);
  return std::wstring(buffer.data(), n);
}

void setVariable(const wchar_t *name, const std::wstring &value) {
  ok(SetEnvironmentVariableW(name, value.c_str()) != 0, "%s should be set before the load",
     utf8(name).c_str());
}

void expectVariable(const wchar_t *name, const std::wstring &expected) {
  std::wstring value = wideEnvironmentValue(name);
  ok(value == expected, "%s should read back as\n    %s\n  reads\n    %s", utf8(name).c_str(),
     utf8(expected).c_str(), utf8(value).c_str());
}

bool makeWideDirectories(const std::wstring &path) {
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == L'\\') {
      if (!CreateDirectoryW(path.substr(0, i).c_str(), nullptr) &&
          GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
    }
  }
  return true;
}

void removeWideTree(const std::wstring &path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeWideTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

// Lays out C:\qrn-tests\<folder> with the libraries in <root>\<moduleFolder>, a "java"
// folder and "java\qrnjcc.jar", and returns the root.
std::wstring layOutTree(const std::wstring &folder, const std::wstring &moduleFolder) {
  std::wstring root = L"C:\\qrn-tests\\" + folder;
  removeWideTree(root);
  std::wstring modules = root + L"\\" + moduleFolder;
  ok(makeWideDirectories(modules) && makeWideDirectories(root + L"\\java"), "%s should be made",
     utf8(modules).c_str());
  HANDLE jar = CreateFileW((root + L"\\java\\qrnjcc.jar").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ok(jar != INVALID_HANDLE_VALUE, "java\\qrnjcc.jar should be made under %s", utf8(root).c_str());
  if (jar != INVALID_HANDLE_VALUE) CloseHandle(jar);
  std::string from = testProgramDirectory();
  for (const wchar_t *name : {kLibrary, L"QRNOSSE_ZUDUVED364.dll"}) {
    std::wstring source(from.begin(), from.end());  // the build folder: plain ASCII
    ok(CopyFileW((source + L"\\" + name).c_str(), (modules + L"\\" + name).c_str(), FALSE) != 0,
       "%s should be copied into %s", utf8(name).c_str(), utf8(modules).c_str());
  }
  return root;
}

HMODULE loadFrom(const std::wstring &moduleDirectory) {
  HMODULE module = LoadLibraryExW((moduleDirectory + L"\\" + kLibrary).c_str(), nullptr,
                                  LOAD_WITH_ALTERED_SEARCH_PATH);
  ok(module != nullptr, "the DLL in %s should load, error %lu", utf8(moduleDirectory).c_str(),
     GetLastError());
  return module;
}

std::wstring pathAdditionsOf(const std::wstring &root) {
  return root + L"\\BIN;" + root + L"\\FUNCTION;";
}

// The list of a tree from layOutTree whose libraries are in BIN ("bin" is then present).
std::wstring classPathListOf(const std::wstring &root) {
  return L".;" + root + L"\\java\\qrnjcc.jar;" + root + L"\\bin;";
}

// The 8-bit text of a point of DllMain, as the code page gives it.
std::wstring pointText(const std::vector<OssTraceRecord> &records, uint32_t point) {
  const OssTraceRecord *record = findPoint(records, kProbeDllMain, point);
  if (record == nullptr) return L"<no point>";
  const char *bytes = (const char *)record->data[0].bytes;
  int length = (int)strnlen(bytes, record->data[0].kept);
  wchar_t wide[600] = {0};
  int n = MultiByteToWideChar(CP_ACP, 0, bytes, length, wide, 599);
  return std::wstring(wide, n > 0 ? (size_t)n : 0);
}

const std::vector<std::string> kFullLoad = {"DllMain entry",
                                            "DllMain point 60",
                                            "DllMain point 80",
                                            "DllMain exit 1",
                                            "sqloAddThisToPATH entry",
                                            "sqloGetClassPathEntries entry",
                                            "sqloGetClassPathEntries exit 0",
                                            "sqloAddThisToPATH exit 1"};

// ---- code page 1252

// Entries of other software that 1252 cannot show, or shows only as a look-alike of
// another folder: Cyrillic, CJK, a full-width backslash, a Latin letter with a macron.
const wchar_t kForeignPath[] =
    L"C:\\Программы\\bin;C:\\中文\\bin;C:\\a＼b;C:\\Āy;C:\\windows\\system32;C:\\windows";
const wchar_t kForeignClassPath[] =
    L"C:\\Программы\\x.jar;C:\\中文\\y.jar;C:\\a＼b\\z.jar;C:\\Āy\\w.jar";

void scenarioForeignEntriesKept() {
  expectCodePage(1252);
  std::wstring root = layOutTree(L"cp1252-foreign-entries", L"BIN");
  setVariable(L"PATH", kForeignPath);
  setVariable(L"CLASSPATH", kForeignClassPath);
  traceStart();
  loadFrom(root + L"\\BIN");
  std::vector<OssTraceRecord> records = traceStop();
  expectSequence(records, kFullLoad);
  expectVariable(L"PATH", pathAdditionsOf(root) + kForeignPath);
  expectVariable(L"CLASSPATH", classPathListOf(root) + kForeignClassPath);
}

// A tree whose folder the code page cannot show (or shows only by best fit, as another
// folder), or whose module path is longer in 8-bit bytes than the 261-byte buffer holds:
// the module path is a failed read, with that error, and nothing is added.
void runFailedModulePathRead(UINT codePage, const std::wstring &folder, DWORD readError) {
  expectCodePage(codePage);
  std::wstring root = layOutTree(folder, L"BIN");
  const std::wstring oldPath = L"C:\\windows\\system32;C:\\windows";
  const std::wstring oldClassPath = L"C:\\lib\\x.jar";
  setVariable(L"PATH", oldPath);
  setVariable(L"CLASSPATH", oldClassPath);
  traceStart();
  HMODULE module = loadFrom(root + L"\\BIN");
  std::vector<OssTraceRecord> records = traceStop();
  // The empty root is at the front of every PATH: the update changes nothing.
  expectSequence(records, {"DllMain entry", "DllMain point 50", "DllMain exit 0",
                           "sqloAddThisToPATH entry", "sqloAddThisToPATH exit 1"});
  const OssTraceRecord *error = findPoint(records, kProbeDllMain, 50);
  ok(error != nullptr && error->data[0].size == 4 && datumNumber(error->data[0]) == readError,
     "point 50 should hold %lu in 4 bytes", readError);
  expectVariable(L"PATH", oldPath);
  expectVariable(L"CLASSPATH", oldClassPath);
  if (module != nullptr) FreeLibrary(module);
}

// ---- code page 932

// In 932 表 is 95 5C and 日 93 FA: the tree's own folder ends with the backslash byte.
void scenarioTreeInDoubleByteFolder() {
  expectCodePage(932);
  std::wstring root = layOutTree(L"表", L"BIN");
  const std::wstring oldPath = L"C:\\日本\\bin;C:\\windows\\system32;C:\\windows";
  const std::wstring oldClassPath = L"C:\\日本\\x.jar";
  setVariable(L"PATH", oldPath);
  setVariable(L"CLASSPATH", oldClassPath);
  traceStart();
  loadFrom(root + L"\\BIN");
  std::vector<OssTraceRecord> records = traceStop();
  expectSequence(records, kFullLoad);
  ok(pointText(records, 80) == root, "point 80 should hold the root %s, holds %s",
     utf8(root).c_str(), utf8(pointText(records, 80)).c_str());
  expectVariable(L"PATH", pathAdditionsOf(root) + oldPath);
  expectVariable(L"CLASSPATH", classPathListOf(root) + oldClassPath);
}

// The module's own folder ends with the trail byte 5C: the root is the folder above it.
void scenarioModuleInDoubleByteFolder() {
  expectCodePage(932);
  std::wstring tree = layOutTree(L"prod", L"表");
  const std::wstring oldPath = L"C:\\windows\\system32;C:\\windows";
  setVariable(L"PATH", oldPath);
  setVariable(L"CLASSPATH", L"C:\\lib\\x.jar");
  traceStart();
  loadFrom(tree + L"\\表");
  std::vector<OssTraceRecord> records = traceStop();
  expectSequence(records, kFullLoad);
  ok(pointText(records, 80) == tree, "point 80 should hold the root %s, holds %s",
     utf8(tree).c_str(), utf8(pointText(records, 80)).c_str());
  expectVariable(L"PATH", pathAdditionsOf(tree) + oldPath);
  // No "bin" here: the libraries are in 表.
  expectVariable(L"CLASSPATH", L".;" + tree + L"\\java\\qrnjcc.jar;C:\\lib\\x.jar");
}

struct Scenario {
  std::string name;
  std::function<void()> run;
};

std::vector<Scenario> scenarios() {
  return {
      {"cp1252.foreign-entries-kept", scenarioForeignEntriesKept},
      {"cp1252.root-cyrillic",
       [] { runFailedModulePathRead(1252, L"Привет", ERROR_NO_UNICODE_TRANSLATION); }},
      // Best fit would make these C:\qrn-tests\Ay and C:\qrn-tests\a\b: other folders.
      {"cp1252.root-best-fit-letter",
       [] { runFailedModulePathRead(1252, L"Āy", ERROR_NO_UNICODE_TRANSLATION); }},
      {"cp1252.root-full-width-backslash",
       [] { runFailedModulePathRead(1252, L"a＼b", ERROR_NO_UNICODE_TRANSLATION); }},
      {"cp932.tree-in-double-byte-folder", scenarioTreeInDoubleByteFolder},
      {"cp932.module-in-double-byte-folder", scenarioModuleInDoubleByteFolder},
      // 154 characters, 264 bytes in code page 932: the 8-bit path does not fit.
      {"cp932.path-longer-in-bytes",
       [] {
         const std::wstring half(55, L'表');
         runFailedModulePathRead(932, half + L"\\" + half, ERROR_INSUFFICIENT_BUFFER);
       }},
  };
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    printf("usage: code_page_test <scenario>\n");
    return 2;
  }
  for (const Scenario &scenario : scenarios()) {
    if (scenario.name == argv[1]) {
      scenario.run();
      return wineTestSummary();
    }
  }
  printf("no scenario %s\n", argv[1]);
  return 2;
}
