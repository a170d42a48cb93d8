#include "findings.h"

#include <algorithm>

#include "copies_report.h"
#include "envpath/envpath.h"
#include "findings_checks.h"
#include "library.h"
#include "utf8.h"

namespace {

const wchar_t *const kSearchedDlls[] = {L"QRNINSTALL_ZUDUVED364.dll", L"QRNOSSE_ZUDUVED364.dll"};

std::wstring searchPath(const std::wstring &pathValue, const wchar_t *name) {
  std::vector<wchar_t> found(MAX_PATH + 1);
  for (;;) {
    DWORD n =
        SearchPathW(pathValue.c_str(), name, nullptr, (DWORD)found.size(), found.data(), nullptr);
    if (n == 0) return std::wstring();
    if (n < found.size()) return std::wstring(found.data(), n);
    found.resize((size_t)n + 1);
  }
}

}  // namespace

CheckFacts gatherCheckFacts(HMODULE library, const EnvChange &path, const EnvChange &classPath) {
  CheckFacts facts;
  facts.path = path;
  facts.classPath = classPath;
  facts.ansiCodePage = GetACP();

  // The root as the library cuts it from its path, by the backslashes alone.
  facts.root = installRootOfModule(modulePathOf(library));
  facts.rootInAnsi = exactAnsiOf(facts.root, &facts.ansiRoot);

  for (const wchar_t *name : kSearchedDlls) {
    facts.searches.push_back(
        {name, path.after.set ? searchPath(path.after.value, name) : std::wstring()});
  }
  if (facts.rootInAnsi) {
    char list[CLASS_PATH_ENTRIES_SIZE] = {0};
    facts.classPathListBuilt =
        sqloGetClassPathEntries(list, facts.ansiRoot.c_str(), sizeof list) == 0;
    facts.classPathList = list;
  }
  facts.functionIsFolder = isFolder(facts.root + L"\\FUNCTION");
  facts.copies = describeCopies(library);
  facts.searchFolders = examineSearchFolders(path, classPath);
  return facts;
}

std::vector<Finding> decideFindings(const CheckFacts &facts) {
  std::vector<Finding> findings;
  librarySetUpFindings(facts, &findings);
  searchPathFindings(facts, &findings);
  registrationFindings(facts, &findings);
  classPathFindings(facts, &findings);
  // Warnings first; within a severity, by family, as the checks ran.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
    return a.severity == SEVERITY_WARNING && b.severity != SEVERITY_WARNING;
  });
  return findings;
}

size_t warningCount(const std::vector<Finding> &findings) {
  size_t n = 0;
  for (const Finding &finding : findings) n += finding.severity == SEVERITY_WARNING ? 1 : 0;
  return n;
}
