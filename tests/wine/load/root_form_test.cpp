// The real DLL loaded where the module path that the system gives would make a root that
// names another folder, or none: a folder whose name ends in a dot (only made through
// \\?\), and a share (Wine gives its module path as UNC\srv\share\...). Such a root is a
// failed read of the module path: point 50 with 123, nothing added. One scenario per
// process.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "install_tree.h"
#include "load_trace.h"
#include "ossse_test.h"
#include "wine_test.h"

namespace {

const wchar_t kLibrary[] = L"QRNINSTALL_ZUDUVED364.dll";
const wchar_t *const kLibraries[] = {L"QRNINSTALL_ZUDUVED364.dll", L"QRNOSSE_ZUDUVED364.dll"};
const char kOldPath[] = "C:\\windows\\system32;C:\\windows";
const char kOldClassPath[] = "C:\\lib\\x.jar";

std::wstring wide(const std::string &text) { return std::wstring(text.begin(), text.end()); }

std::string narrow(const std::wstring &text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? (char)c : '?';
  return out;
}

std::wstring programDirectory() { return wide(testProgramDirectory()); }

// Folders and copies through whatever prefix the path carries: \\?\ keeps a closing dot.
bool makeFolders(const std::wstring &prefix, const std::wstring &path) {
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || (path[i] == L'\\' && i > 2)) {
      std::wstring folder = prefix + path.substr(0, i);
      if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
    }
  }
  return true;
}

bool copyLibrariesTo(const std::wstring &folder) {
  for (const wchar_t *name : kLibraries) {
    std::wstring from = programDirectory() + L"\\" + name;
    if (!CopyFileW(from.c_str(), (folder + L"\\" + name).c_str(), FALSE)) return false;
  }
  return true;
}

void removeLibraries(const std::wstring &folder) {
  for (const wchar_t *name : kLibraries) DeleteFileW((folder + L"\\" + name).c_str());
}

void setVariables() {
  ok(SetEnvironmentVariableA("PATH", kOldPath) != 0, "PATH should be set before the load");
  ok(SetEnvironmentVariableA("CLASSPATH", kOldClassPath) != 0,
     "CLASSPATH should be set before the load");
}

void expectVariable(const char *name, const std::string &expected) {
  std::string value = environmentValue(name);
  ok(value == expected, "%s should be\n    %s\n  is\n    %s", name, expected.c_str(),
     value.c_str());
}

// The load read its module path as failed with 123 and added nothing.
void expectRefusedRoot(HMODULE module, const std::vector<OssTraceRecord> &records,
                       const std::wstring &loadedAs) {
  ok(module != nullptr, "the DLL should load as %s, error %lu", narrow(loadedAs).c_str(),
     GetLastError());
  wchar_t given[MAX_PATH + 1] = {0};
  if (module != nullptr) GetModuleFileNameW(module, given, MAX_PATH);
  printf("loaded as %s, the system gives the module path %s\n", narrow(loadedAs).c_str(),
         narrow(given).c_str());
  expectSequence(records, {"DllMain entry", "DllMain point 50", "DllMain exit 0",
                           "sqloAddThisToPATH entry", "sqloAddThisToPATH exit 1"});
  const OssTraceRecord *error = findPoint(records, kProbeDllMain, 50);
  ok(error != nullptr && error->data[0].size == 4 &&
         datumNumber(error->data[0]) == ERROR_INVALID_NAME,
     "point 50 should hold 123 in 4 bytes, holds %llu",
     error != nullptr ? (unsigned long long)datumNumber(error->data[0]) : 0ull);
  expectVariable("PATH", kOldPath);
  expectVariable("CLASSPATH", kOldClassPath);
}

// C:\qrn-tests\q4.\BIN, loaded through \\?\. Every program reads a PATH entry
// C:\qrn-tests\q4.\BIN as C:\qrn-tests\q4\BIN: the planted tree beside it, with a java
// folder that the class-path tests would have found.
void scenarioTrailingDotFolder() {
  const std::wstring verbatim = L"\\\\?\\";
  const std::wstring tree = L"C:\\qrn-tests\\q4.";
  const std::wstring planted = L"C:\\qrn-tests\\q4";
  ok(makeFolders(verbatim, tree + L"\\BIN"),
     "C:\\qrn-tests\\q4.\\BIN should be made through \\\\?\\");
  ok(makeFolders(L"", planted + L"\\BIN") && makeFolders(L"", planted + L"\\java"),
     "the planted tree C:\\qrn-tests\\q4 should be made");
  DWORD dotted = GetFileAttributesW((verbatim + tree).c_str());
  DWORD plain = GetFileAttributesW(planted.c_str());
  ok(dotted != INVALID_FILE_ATTRIBUTES && plain != INVALID_FILE_ATTRIBUTES,
     "both folders should stand side by side");
  ok(copyLibrariesTo(verbatim + tree + L"\\BIN"), "the libraries should be copied into q4.\\BIN");

  setVariables();
  std::wstring library = verbatim + tree + L"\\BIN\\" + kLibrary;
  traceStart();
  HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  std::vector<OssTraceRecord> records = traceStop();
  expectRefusedRoot(module, records, library);

  if (module != nullptr) FreeLibrary(module);
  removeLibraries(verbatim + tree + L"\\BIN");
  RemoveDirectoryW((verbatim + tree + L"\\BIN").c_str());
  RemoveDirectoryW((verbatim + tree).c_str());
}

// \\qrnsrv\share\q\BIN, which Wine finds in the prefix's dosdevices\unc folder, and gives
// back as UNC\qrnsrv\share\q\BIN\...: a relative root, whose PATH entries every program
// would resolve against its own current folder.
void scenarioShare() {
  const char *prefix = getenv("WINEPREFIX");
  if (!ok(prefix != nullptr && prefix[0] == '/', "the Wine prefix should be known")) return;
  // The prefix through drive Z:, which is the Unix root.
  std::wstring unixShare = L"Z:" + wide(prefix) + L"/dosdevices/unc/qrnsrv/share";
  for (wchar_t &c : unixShare) {
    if (c == L'/') c = L'\\';
  }
  ok(makeFolders(L"", unixShare + L"\\q\\BIN"), "the share's folder should be made in the prefix");
  const std::wstring share = L"\\\\qrnsrv\\share\\q\\BIN";
  ok(GetFileAttributesW(share.c_str()) != INVALID_FILE_ATTRIBUTES,
     "the folder should be reached as %s", narrow(share).c_str());
  ok(copyLibrariesTo(unixShare + L"\\q\\BIN"), "the libraries should be copied onto the share");

  setVariables();
  std::wstring library = share + L"\\" + kLibrary;
  traceStart();
  HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  std::vector<OssTraceRecord> records = traceStop();
  expectRefusedRoot(module, records, library);

  if (module != nullptr) FreeLibrary(module);
  removeLibraries(unixShare + L"\\q\\BIN");
}

struct Scenario {
  const char *name;
  void (*run)();
};

const Scenario kScenarios[] = {
    {"trailing-dot-folder", scenarioTrailingDotFolder},
    {"share", scenarioShare},
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    printf("usage: root_form_test <scenario>\n");
    return 2;
  }
  for (const Scenario &scenario : kScenarios) {
    if (strcmp(argv[1], scenario.name) == 0) {
      scenario.run();
      return wineTestSummary();
    }
  }
  printf("no scenario %s\n", argv[1]);
  return 2;
}
