// The real DLL loaded from install trees laid out on disk, one scenario per process.
#include <windows.h>

#include <string>

#include "install_tree.h"
#include "wine_test.h"

namespace {

const char kLibrary[] = "QRNINSTALL_ZUDUVED364.dll";

HMODULE loadFrom(const std::string &binDirectory) {
  return LoadLibraryExA((binDirectory + "\\" + kLibrary).c_str(), nullptr,
                        LOAD_WITH_ALTERED_SEARCH_PATH);
}

void scenarioComposesPath() {
  std::string root = freshDirectory("composes-path");
  makeDirectories(root + "\\BIN");
  ok(copyLibraries(root + "\\BIN"), "the libraries should be copied into %s\\BIN", root.c_str());
  SetEnvironmentVariableA("PATH", "C:\\windows\\system32;C:\\windows");
  SetEnvironmentVariableA("CLASSPATH", nullptr);

  HMODULE module = loadFrom(root + "\\BIN");
  ok(module != nullptr, "the DLL should load, error %lu", GetLastError());
  std::string expected =
      root + "\\BIN;" + root + "\\FUNCTION;C:\\windows\\system32;C:\\windows";
  std::string path = environmentValue("PATH");
  ok(path == expected, "PATH should be %s, is %s", expected.c_str(), path.c_str());
  if (module != nullptr) FreeLibrary(module);
}

struct Scenario {
  const char *name;
  void (*run)();
};

const Scenario kScenarios[] = {
    {"composes-path", scenarioComposesPath},
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    printf("usage: load_test <scenario>\n");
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
