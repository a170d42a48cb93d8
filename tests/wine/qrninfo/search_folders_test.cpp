// SEARCH_PATH_WRITABLE decided from the folders of a real load, with the DACLs that a
// replaced GetNamedSecurityInfoW hands over: Wine keeps no file ACLs of its own.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "findings.h"
#include "install_tree.h"
#include "utf8.h"
#include "wine_test.h"

namespace {

// Folder → the DACL it is given, in its string form; "" for no DACL at all (which Wine's
// "D:NO_ACCESS_CONTROL" does not give); a folder not listed cannot be read.
std::map<std::wstring, std::wstring> g_dacls;
std::vector<std::wstring> g_asked;

DWORD WINAPI replacedGetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE, SECURITY_INFORMATION,
                                           PSID *, PSID *, PACL *ppDacl, PACL *,
                                           PSECURITY_DESCRIPTOR *ppDescriptor) {
  g_asked.push_back(name);
  auto found = g_dacls.find(name);
  if (found == g_dacls.end()) return ERROR_ACCESS_DENIED;
  if (found->second.empty()) {
    *ppDescriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    *ppDacl = nullptr;
    return ERROR_SUCCESS;
  }
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(found->second.c_str(), SDDL_REVISION_1,
                                                            ppDescriptor, nullptr)) {
    return GetLastError();
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  GetSecurityDescriptorDacl(*ppDescriptor, &present, ppDacl, &defaulted);
  return ERROR_SUCCESS;
}

// This program's own import of the function now leads to the replacement.
bool replaceImport(const char *dll, const char *function, void *replacement) {
  BYTE *base = (BYTE *)GetModuleHandleW(nullptr);
  const IMAGE_NT_HEADERS64 *nt =
      (const IMAGE_NT_HEADERS64 *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (const IMAGE_IMPORT_DESCRIPTOR *import =
           (const IMAGE_IMPORT_DESCRIPTOR *)(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    if (_stricmp((const char *)(base + import->Name), dll) != 0) continue;
    const IMAGE_THUNK_DATA64 *names =
        (const IMAGE_THUNK_DATA64 *)(base + import->OriginalFirstThunk);
    IMAGE_THUNK_DATA64 *slots = (IMAGE_THUNK_DATA64 *)(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
      const IMAGE_IMPORT_BY_NAME *byName =
          (const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
      if (strcmp((const char *)byName->Name, function) != 0) continue;
      DWORD protection;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                          &protection)) {
        return false;
      }
      slots->u1.Function = (ULONGLONG)(uintptr_t)replacement;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

const wchar_t kClean[] = L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

std::vector<const Finding *> withCode(const std::vector<Finding> &findings, const char *code) {
  std::vector<const Finding *> found;
  for (const Finding &finding : findings) {
    if (strcmp(finding.code, code) == 0) found.push_back(&finding);
  }
  return found;
}

std::string joined(const std::vector<std::wstring> &texts) {
  std::string text;
  for (const std::wstring &entry : texts) text += "[" + utf8FromWide(entry) + "]";
  return text;
}

}  // namespace

int main() {
  std::string rootAnsi = freshDirectory("qrninfo-search-folders");
  std::wstring root = wideFromUtf8(rootAnsi);
  std::wstring bin = root + L"\\BIN";
  std::wstring function = root + L"\\FUNCTION";
  makeDirectories(rootAnsi + "\\BIN");
  if (!ok(copyLibraries(rootAnsi + "\\BIN"), "the libraries are copied into %s\\BIN",
          rootAnsi.c_str()) ||
      !ok(replaceImport("advapi32.dll", "GetNamedSecurityInfoW",
                        (void *)&replacedGetNamedSecurityInfoW),
          "GetNamedSecurityInfoW is replaced before the load")) {
    return wineTestSummary();
  }
  SetEnvironmentVariableW(L"CLASSPATH", nullptr);
  EnvValue pathBefore = readEnvironment(L"PATH");
  EnvValue classPathBefore = readEnvironment(L"CLASSPATH");
  HMODULE library = LoadLibraryW((bin + L"\\QRNINSTALL_ZUDUVED364.dll").c_str());
  if (!ok(library != nullptr, "the library loads (error %lu)", (unsigned long)GetLastError())) {
    return wineTestSummary();
  }
  CheckFacts facts =
      gatherCheckFacts(library, describeChange("PATH", pathBefore, readEnvironment(L"PATH")),
                       describeChange("CLASSPATH", classPathBefore, readEnvironment(L"CLASSPATH")));

  const struct {
    const char *what;
    bool functionExists;
    std::map<std::wstring, std::wstring> dacls;
    std::vector<std::wstring> asked;     // the folders whose DACL is read, in order
    std::vector<std::wstring> subjects;  // of SEARCH_PATH_WRITABLE
    std::wstring fix;                    // in the first one's fix ("": not looked at)
    Severity functionMissing;            // when FUNCTION is missing
  } rows[] = {
      {"clean folders",
       true,
       {{bin, kClean}, {function, kClean}},
       {bin, function},
       {},
       L"",
       SEVERITY_NOTE},
      {"BIN open to Users",
       true,
       {{bin, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)"}, {function, kClean}},
       {bin, function},
       {L"PATH entry " + bin +
        L"; BUILTIN\\Users (S-1-5-32-545) may add file, add subfolder, "
        L"delete"},
       L"icacls \"C:\\qrn-tests\\qrninfo-search-folders\\BIN\" /grant:r "
       L"*S-1-5-32-545:(OI)(CI)RX; then check",
       SEVERITY_NOTE},
      {"FUNCTION open to Everyone, inherited",
       true,
       {{bin, kClean}, {function, L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;0x6;;;WD)"}},
       {bin, function},
       {L"PATH entry " + function +
        L"; Everyone (S-1-1-0) may add file, add subfolder (inherited from the folder above)"},
       L"icacls \"C:\\qrn-tests\\qrninfo-search-folders\\FUNCTION\" /inheritance:d && icacls "
       L"\"C:\\qrn-tests\\qrninfo-search-folders\\FUNCTION\" /remove:g *S-1-1-0;",
       SEVERITY_NOTE},
      {"FUNCTION missing in a root where users may make folders",
       false,
       {{bin, kClean}, {root, L"D:(A;;FA;;;SY)(A;;0x1200a9;;;BU)(A;;0x4;;;AU)"}},
       {bin, root},
       {L"missing PATH entry " + function + L"; in " + root +
        L", NT AUTHORITY\\Authenticated Users (S-1-5-11) may add subfolder"},
       L"Create the folder " + function,
       SEVERITY_WARNING},
      {"FUNCTION missing in a clean root",
       false,
       {{bin, kClean}, {root, kClean}},
       {bin, root},
       {},
       L"",
       SEVERITY_NOTE},
      {"a DACL that cannot be read tells nothing",
       true,
       {},
       {bin, function},
       {},
       L"",
       SEVERITY_NOTE},
      {"no DACL at all",
       true,
       {{bin, L""}, {function, kClean}},
       {bin, function},
       {L"PATH entry " + bin +
        L"; Everyone (S-1-1-0) may add file, add subfolder, delete, change permissions, take "
        L"ownership"},
       L"/grant:r *S-1-1-0:(OI)(CI)RX",
       SEVERITY_NOTE},
  };
  for (const auto &row : rows) {
    if (row.functionExists) {
      makeDirectories(utf8FromWide(function));
    } else {
      RemoveDirectoryW(function.c_str());
    }
    facts.functionIsFolder = row.functionExists;
    g_dacls = row.dacls;
    g_asked.clear();
    facts.searchFolders = examineSearchFolders(facts.path, facts.classPath);
    std::vector<Finding> findings = decideFindings(facts);
    ok(g_asked == row.asked, "%s: the DACLs read: expected %s, got %s", row.what,
       joined(row.asked).c_str(), joined(g_asked).c_str());
    std::vector<std::wstring> subjects;
    std::vector<const Finding *> writable = withCode(findings, "SEARCH_PATH_WRITABLE");
    for (const Finding *finding : writable) {
      subjects.push_back(finding->subject);
      ok(finding->severity == SEVERITY_WARNING, "%s: a warning", row.what);
    }
    ok(subjects == row.subjects, "%s: expected %s, got %s", row.what, joined(row.subjects).c_str(),
       joined(subjects).c_str());
    if (!row.fix.empty() && !writable.empty()) {
      ok(writable[0]->fix.find(row.fix) != std::wstring::npos, "%s: the fix %s holds %s", row.what,
         utf8FromWide(writable[0]->fix).c_str(), utf8FromWide(row.fix).c_str());
    }
    std::vector<const Finding *> missing = withCode(findings, "FUNCTION_MISSING");
    ok(missing.size() == (row.functionExists ? 0u : 1u) &&
           (missing.empty() || missing[0]->severity == row.functionMissing),
       "%s: FUNCTION_MISSING as expected", row.what);
  }
  RemoveDirectoryW(function.c_str());
  return wineTestSummary();
}
