// SEARCH_PATH_WRITABLE decided from the folders of a real load, with the DACLs that a
// replaced GetNamedSecurityInfoW hands over: Wine keeps no file ACLs of its own.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "doctor/doctor.h"
#include "doctor/findings.h"
#include "doctor/gather.h"
#include "install_tree.h"
#include "text/utf8.h"
#include "text/visible_text.h"
#include "wine_test.h"

namespace {

// Folder → the descriptor it is given, in its string form: an owner ("O:", where the row
// gives one) and the DACL; "" for no owner and no DACL at all (which Wine's
// "D:NO_ACCESS_CONTROL" does not give); a folder not listed cannot be read.
std::map<std::wstring, std::wstring> g_dacls;
// The names passed to the replacement, in call order and with repeats, including those it refuses.
// Each row clears the list before it examines the folders.
std::vector<std::wstring> g_asked;
// It is not reset between the rows: a single call without the owner, in whichever row, leaves it
// false for the check at the end.
bool g_askedForOwner = true;  // every call asked for the owner, and had somewhere to put it

// Has the signature of the real function, since callers reach it through the same import slot.
// Like the real one it returns the error code itself and hands over a descriptor from the local
// heap, which the caller is to release with LocalFree; the DACL and owner pointers lead into that
// block.
DWORD WINAPI replacedGetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE,
                                           SECURITY_INFORMATION information, PSID *ppOwner, PSID *,
                                           PACL *ppDacl, PACL *,
                                           PSECURITY_DESCRIPTOR *ppDescriptor) {
  // Recorded before the lookup, so that a folder whose DACL cannot be read still counts as asked
  // for.
  g_asked.push_back(name);
  g_askedForOwner =
      g_askedForOwner && (information & OWNER_SECURITY_INFORMATION) != 0 && ppOwner != nullptr;
  // The match is exact, case and backslashes included: a folder asked for under another spelling
  // than the row's key is refused as if it were not listed.
  auto found = g_dacls.find(name);
  if (found == g_dacls.end()) return ERROR_ACCESS_DENIED;
  // A null DACL with a success code means that there is no access control, which Windows treats as
  // full access for everyone. That differs from an empty DACL, which grants nothing. The block is
  // allocated only so that the caller has something to free.
  if (found->second.empty()) {
    *ppDescriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    *ppDacl = nullptr;
    // The owner pointer is optional in the real function too, so it is written only where the
    // caller gave one.
    if (ppOwner != nullptr) *ppOwner = nullptr;
    return ERROR_SUCCESS;
  }
  // The conversion allocates the descriptor with LocalAlloc, which matches the block of the branch
  // above: the caller frees both in the same way.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(found->second.c_str(), SDDL_REVISION_1,
                                                            ppDescriptor, nullptr)) {
    return GetLastError();
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  // Sets the caller's pointer to the DACL inside the descriptor, not to a copy. Each non-empty
  // string in the rows has a "D:" part, so there is a DACL to find.
  GetSecurityDescriptorDacl(*ppDescriptor, &present, ppDacl, &defaulted);
  // A string without "O:" gives a null owner here and still succeeds, so the rows with kClean also
  // cover folders whose owner is not known.
  if (ppOwner != nullptr) GetSecurityDescriptorOwner(*ppDescriptor, ppOwner, &defaulted);
  return ERROR_SUCCESS;
}

// This program's own import of the function now leads to the replacement.
bool replaceImport(const char *dll, const char *function, void *replacement) {
  // A null module name gives the base of the running program, so it is the program's import table
  // that is changed. Other modules have tables of their own and go on calling the real function.
  BYTE *base = (BYTE *)GetModuleHandleW(nullptr);
  // The 64-bit header and thunk types are used throughout, so this fits a 64-bit build only.
  const IMAGE_NT_HEADERS64 *nt =
      (const IMAGE_NT_HEADERS64 *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // The table has no count: a descriptor whose Name is zero ends it. The addresses in it are
  // offsets from the module's base, hence base + at each step.
  for (const IMAGE_IMPORT_DESCRIPTOR *import =
           (const IMAGE_IMPORT_DESCRIPTOR *)(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    // The case of a DLL's name in the import table depends on the import library, so it is
    // compared without regard to case.
    if (_stricmp((const char *)(base + import->Name), dll) != 0) continue;
    // Two arrays run in parallel: this one keeps the names of the imports, while the loader has
    // overwritten the one at FirstThunk with their addresses. The name is looked up here and the
    // address changed at the same index there.
    const IMAGE_THUNK_DATA64 *names =
        (const IMAGE_THUNK_DATA64 *)(base + import->OriginalFirstThunk);
    IMAGE_THUNK_DATA64 *slots = (IMAGE_THUNK_DATA64 *)(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal has no name: its value is a number, not an offset, and following it
      // would read a wrong address.
      if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
      const IMAGE_IMPORT_BY_NAME *byName =
          (const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
      if (strcmp((const char *)byName->Name, function) != 0) continue;
      DWORD protection;
      // The page with the addresses may be read-only once the program is loaded, and writing to it
      // without this would crash.
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                          &protection)) {
        return false;
      }
      slots->u1.Function = (ULONGLONG)(uintptr_t)replacement;
      // Puts the old protection back. VirtualProtect fails when its last argument is null, so the
      // same variable serves to receive the value that is no longer needed.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  // Reached when the program does not import the function by name from that DLL; the caller then
  // ends the test, as real DACLs would be read.
  return false;
}

// SYSTEM and Administrators have full control and Users 0x1200a9, which the rows expect to give no
// finding. P cuts the folder off from its parent's entries, and OICI passes each entry on to files
// and subfolders.
const wchar_t kClean[] = L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The same, owned by Administrators, as the package leaves every folder; and owned by Users.
const wchar_t kCleanOwned[] = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// Differs from kCleanOwned in the owner alone, so a finding on a folder with this descriptor can
// come only from who owns it.
const wchar_t kCleanUsersOwn[] = L"O:BUD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// The pointers lead into the caller's vector, which must outlive the result and not change while
// it is in use.
std::vector<const Finding *> withCode(const std::vector<Finding> &findings, const char *code) {
  std::vector<const Finding *> found;
  for (const Finding &finding : findings) {
    if (strcmp(finding.code, code) == 0) found.push_back(&finding);
  }
  return found;
}

// For failure messages only: the brackets show where each entry starts and ends, and an empty list
// gives an empty string.
std::string joined(const std::vector<std::wstring> &texts) {
  std::string text;
  for (const std::wstring &entry : texts) text += "[" + utf8FromWide(entry) + "]";
  return text;
}

}  // namespace

// Builds a small copy, loads its library once and gathers the facts once. Each row then swaps in
// its own DACLs, examines the folders again and checks the findings decided from them.
int main() {
  std::string rootAnsi = freshDirectory("qrninfo-search-folders");
  std::wstring root = wideFromUtf8(rootAnsi);
  std::wstring bin = root + L"\\BIN";
  std::wstring function = root + L"\\FUNCTION";
  std::wstring java = root + L"\\java";
  std::wstring archive = java + L"\\qrnjcc.jar";
  makeDirectories(rootAnsi + "\\BIN");
  makeDirectories(rootAnsi + "\\java");
  // An empty file will do as the archive: the rows look at the folder it lies in, not at what it
  // holds. FUNCTION is not made here, since each row makes or removes it.
  writeFile(rootAnsi + "\\java\\qrnjcc.jar", "");
  // The import must be replaced before the facts are gathered, or the folders' real descriptors
  // would be read. The || also leaves the import alone when the copying has failed.
  if (!ok(copyLibraries(rootAnsi + "\\BIN"), "the libraries are copied into %s\\BIN",
          rootAnsi.c_str()) ||
      !ok(replaceImport("advapi32.dll", "GetNamedSecurityInfoW",
                        (void *)&replacedGetNamedSecurityInfoW),
          "GetNamedSecurityInfoW is replaced before the load")) {
    return wineTestSummary();
  }
  // Without this, entries that the test inherited from its surroundings could add folders of their
  // own to those examined, and the rows' lists would no longer match.
  SetEnvironmentVariableW(L"CLASSPATH", nullptr);
  // Both values have to be read before the load, as the library changes the variables while it
  // loads and describeChange compares before with after.
  EnvValue pathBefore = readEnvironment(L"PATH");
  EnvValue classPathBefore = readEnvironment(L"CLASSPATH");
  HMODULE library = LoadLibraryW((bin + L"\\QRNINSTALL_ZUDUVED364.dll").c_str());
  if (!ok(library != nullptr, "the library loads (error %lu)", (unsigned long)GetLastError())) {
    return wineTestSummary();
  }
  // Gathered once for all the rows, which then overwrite functionIsFolder and searchFolders. What
  // is asked of the replacement up to here does not count, because g_asked is cleared in each row.
  CheckFacts facts =
      gatherCheckFacts(library, describeChange("PATH", pathBefore, readEnvironment(L"PATH")),
                       describeChange("CLASSPATH", classPathBefore, readEnvironment(L"CLASSPATH")));

  // The package's ACL for the root, set by hand; then what else the root grants goes.
  const std::wstring protectRoot =
      L"icacls \"" + root + L"\" /setowner *S-1-5-32-544 /T && icacls \"" + root +
      L"\" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F "
      L"*S-1-5-32-545:(OI)(CI)RX && icacls \"" +
      root + L"\" /remove:g *S-1-5-11";
  // The /T lands on the last command, the one that removes the grant, and makes it reach the
  // folders below. That is needed where they hold grants of their own: a new ACL on the root
  // replaces only what they inherit.
  const std::wstring protectRootBelow = protectRoot + L" /T";
  // The entries carry no inheritance flags, so they hold for the root alone. The 0x4 for
  // Authenticated Users is the right that the rows expect to read as "may add subfolder".
  const wchar_t kUsersMayMakeFolders[] = L"D:(A;;FA;;;SY)(A;;0x1200a9;;;BU)(A;;0x4;;;AU)";
  // Looked for in the details of each finding: it must be there when the root lies outside Program
  // Files and absent when it lies inside.
  const wchar_t kProgramFilesAlternative[] = L"install the copy into a folder under Program Files";
  // The rights in the rows add up bit by bit: 0x2 is expected as "add file", 0x4 as "add
  // subfolder" and 0x6, the two together, as both. ID in an entry's flags marks it as inherited,
  // which the expected text then says.
  const struct {
    const char *what;
    bool functionExists;
    bool inProgramFiles;  // the root lies in the Program Files folder
    std::map<std::wstring, std::wstring> dacls;
    // The root comes first, then the folders on PATH, then the archive's folder. A FUNCTION that
    // does not exist is not asked for, so its rows list three folders instead of four.
    std::vector<std::wstring> asked;  // the folders whose DACL is read, in order
    // Of SEARCH_PATH_WRITABLE, one per finding: what each covers, its folders and who may
    // write there, as its details name them one by one.
    std::vector<std::vector<std::wstring>> covered;
    // Read with the same index as covered, so a row needs as many entries here as there.
    std::vector<std::wstring> fixes;  // a part of each one's fix ("": not looked at)
    // Looked at only when functionExists is false; the other rows hold a NOTE and an empty fix as
    // fillers.
    Severity functionMissing;         // when FUNCTION is missing
    std::wstring functionFix;         // a part of FUNCTION_MISSING's fix, when missing
  } rows[] = {
      {"clean folders",
       true,
       false,
       {{root, kClean}, {bin, kClean}, {function, kClean}, {java, kClean}},
       {root, bin, function, java},
       {},
       {},
       SEVERITY_NOTE,
       L""},
      {"BIN open to Users, below a protected root: the folder's own fix",
       true,
       false,
       {{root, kClean},
        {bin, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)"},
        {function, kClean},
        {java, kClean}},
       {root, bin, function, java},
       {{L"PATH entry " + bin +
         L": BUILTIN\\Users (S-1-5-32-545) may add file, add subfolder, delete"}},
       {L"Take the grant away: icacls \"" + bin + L"\" /grant:r *S-1-5-32-545:(OI)(CI)RX"},
       SEVERITY_NOTE,
       L""},
      {"FUNCTION open to Everyone, inherited from a root that cannot be read",
       true,
       false,
       {{bin, kClean}, {function, L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;0x6;;;WD)"}},
       {root, bin, function, java},
       {{L"PATH entry " + function +
         L": Everyone (S-1-1-0) may add file, add subfolder (inherited from the folder above)"}},
       {L"icacls \"" + function + L"\" /inheritance:d && icacls \"" + function +
        L"\" /remove:g *S-1-1-0"},
       SEVERITY_NOTE,
       L""},
      {"a root where users may make folders, which FUNCTION inherits: one finding, the root's fix",
       true,
       false,
       {{root, kUsersMayMakeFolders},
        {bin, kClean},
        {function, L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;0x4;;;AU)"},
        {java, kClean}},
       {root, bin, function, java},
       {{L"install root " + root +
             L": NT AUTHORITY\\Authenticated Users (S-1-5-11) may add subfolder",
         L"PATH entry " + function +
             L": NT AUTHORITY\\Authenticated Users (S-1-5-11) may add subfolder (inherited from "
             L"the folder above)"}},
       // The grant below is inherited: the root's new ACL replaces it, no /T needed.
       {L"Protect the install root as the package does: " + protectRoot},
       SEVERITY_NOTE,
       L""},
      {"a root where users may write, and BIN and java with their own grants to them: one "
       "finding, one command with /T",
       true,
       false,
       {{root, L"D:(A;;FA;;;SY)(A;;0x1200a9;;;BU)(A;OICI;0x6;;;AU)"},
        {bin, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x6;;;AU)"},
        {function, kClean},
        {java, L"D:P(A;OICI;FA;;;SY)(A;OICI;0x2;;;AU)"}},
       {root, bin, function, java},
       {{L"install root " + root +
             L": NT AUTHORITY\\Authenticated Users (S-1-5-11) may add file, add subfolder",
         L"PATH entry " + bin +
             L": NT AUTHORITY\\Authenticated Users (S-1-5-11) may add file, add subfolder",
         L"folder of the CLASSPATH entry " + archive +
             L": NT AUTHORITY\\Authenticated Users (S-1-5-11) may add file"}},
       {L"Protect the install root as the package does: " + protectRootBelow},
       SEVERITY_NOTE,
       L""},
      {"FUNCTION missing in a root where users may make folders: named once, by FUNCTION_MISSING",
       false,
       false,
       {{root, kUsersMayMakeFolders}, {bin, kClean}, {java, kClean}},
       {root, bin, java},
       {{L"install root " + root +
         L": NT AUTHORITY\\Authenticated Users (S-1-5-11) may add subfolder"}},
       {L"Protect the install root as the package does: " + protectRoot},
       SEVERITY_WARNING,
       // The root's protection is SEARCH_PATH_WRITABLE's command: this one makes the folder.
       L"Create the folder: mkdir \"" + function + L"\""},
      {"FUNCTION missing in a clean root",
       false,
       false,
       {{root, kClean}, {bin, kClean}, {java, kClean}},
       {root, bin, java},
       {},
       {},
       SEVERITY_NOTE,
       L"Create the folder: mkdir \"" + function + L"\""},
      {"java open to Users: the folder of an archive on CLASSPATH",
       true,
       false,
       {{root, kClean},
        {bin, kClean},
        {function, kClean},
        {java, L"D:P(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)"}},
       {root, bin, function, java},
       {{L"folder of the CLASSPATH entry " + archive +
         L": BUILTIN\\Users (S-1-5-32-545) may add file, add subfolder, delete"}},
       {L"icacls \"" + java + L"\" /grant:r *S-1-5-32-545:(OI)(CI)RX"},
       SEVERITY_NOTE,
       L""},
      {"BIN and java open to Users below a protected root: one finding, one command for both",
       true,
       false,
       {{root, kClean},
        {bin, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)"},
        {function, kClean},
        {java, L"D:P(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)"}},
       {root, bin, function, java},
       {{L"PATH entry " + bin +
             L": BUILTIN\\Users (S-1-5-32-545) may add file, add subfolder, delete",
         L"folder of the CLASSPATH entry " + archive +
             L": BUILTIN\\Users (S-1-5-32-545) may add file, add subfolder, delete"}},
       {L"Take the rights away from each folder: icacls \"" + bin +
        L"\" /grant:r *S-1-5-32-545:(OI)(CI)RX && icacls \"" + java +
        L"\" /grant:r *S-1-5-32-545:(OI)(CI)RX"},
       SEVERITY_NOTE,
       L""},
      {"a root in Program Files: no advice to install there",
       true,
       true,
       {{root, kUsersMayMakeFolders}, {bin, kClean}, {function, kClean}, {java, kClean}},
       {root, bin, function, java},
       {{L"install root " + root +
         L": NT AUTHORITY\\Authenticated Users (S-1-5-11) may add subfolder"}},
       {L"icacls \"" + root + L"\" /remove:g *S-1-5-11"},
       SEVERITY_NOTE,
       L""},
      {"folders owned by Administrators, and TrustedInstaller and SYSTEM: nothing",
       true,
       false,
       {{root, kCleanOwned},
        {bin, L"O:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
        {function, kCleanOwned},
        {java,
         L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
         L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"}},
       {root, bin, function, java},
       {},
       {},
       SEVERITY_NOTE,
       L""},
      {"BIN owned by Users, with a clean DACL: Administrators made the owner",
       true,
       false,
       {{root, kCleanOwned}, {bin, kCleanUsersOwn}, {function, kCleanOwned}, {java, kCleanOwned}},
       {root, bin, function, java},
       {{L"PATH entry " + bin +
         L": BUILTIN\\Users (S-1-5-32-545) owns the folder, and an owner may change its "
         L"permissions"}},
       {L"Make Administrators the owner: icacls \"" + bin + L"\" /setowner *S-1-5-32-544"},
       SEVERITY_NOTE,
       L""},
      {"java owned by Users, who may write there too: one finding with both, and one fix",
       true,
       false,
       {{root, kCleanOwned},
        {bin, kCleanOwned},
        {function, kCleanOwned},
        {java, L"O:BUD:P(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)"}},
       {root, bin, function, java},
       {{L"folder of the CLASSPATH entry " + archive +
         L": BUILTIN\\Users (S-1-5-32-545) may add file, add subfolder, delete; it owns the "
         L"folder too, and an owner may change its permissions"}},
       {L"Make Administrators the owner and take the grant away: icacls \"" + java +
        L"\" /setowner *S-1-5-32-544 && icacls \"" + java +
        L"\" /grant:r *S-1-5-32-545:(OI)(CI)RX"},
       SEVERITY_NOTE,
       L""},
      {"a root owned by Users, with a clean DACL, and FUNCTION missing: the root's protection",
       false,
       false,
       {{root, kCleanUsersOwn}, {bin, kCleanOwned}, {java, kCleanOwned}},
       {root, bin, java},
       {{L"install root " + root +
         L": BUILTIN\\Users (S-1-5-32-545) owns the folder, and an owner may change its "
         L"permissions"}},
       // The owner has no entries to remove: /setowner takes the root from it.
       {L"Protect the install root as the package does: icacls \"" + root +
        L"\" /setowner *S-1-5-32-544 /T && icacls \"" + root +
        L"\" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F "
        L"*S-1-5-32-545:(OI)(CI)RX"},
       SEVERITY_WARNING,
       L"Create the folder: mkdir \"" + function + L"\""},
      {"a DACL that cannot be read tells nothing",
       true,
       false,
       {},
       {root, bin, function, java},
       {},
       {},
       SEVERITY_NOTE,
       L""},
      {"no DACL at all",
       true,
       false,
       {{root, kClean}, {bin, L""}, {function, kClean}, {java, kClean}},
       {root, bin, function, java},
       {{L"PATH entry " + bin +
         L": Everyone (S-1-1-0) may add file, add subfolder, delete, change permissions, take "
         L"ownership, delete files in it"}},
       {L"/grant:r *S-1-1-0:(OI)(CI)RX"},
       SEVERITY_NOTE,
       L""},
  };
  // Kept from before the first row, since each row sets both variables, and put back after the
  // last.
  std::string programFiles = environmentValue("ProgramFiles");
  std::string programW6432 = environmentValue("ProgramW6432");
  // The rows share the folders on disk, the environment and facts, so each one sets all that it
  // depends on and none relies on the row before.
  for (const auto &row : rows) {
    if (row.functionExists) {
      makeDirectories(utf8FromWide(function));
    } else {
      // Removes the folder only if it is empty, which it is here, and does no harm when an earlier
      // row has already removed it.
      RemoveDirectoryW(function.c_str());
    }
    // The facts were gathered before the row changed the disk, so this one has to follow by hand.
    facts.functionIsFolder = row.functionExists;
    // Everything before the last backslash. Naming the root's parent as the Program Files folder
    // puts the root inside it without moving the copy.
    std::string parent = utf8FromWide(root.substr(0, root.rfind(L'\\')));
    SetEnvironmentVariableA("ProgramFiles",
                            row.inProgramFiles ? parent.c_str() : programFiles.c_str());
    // Both variables get the same folder, so that the row does not depend on which of them is
    // consulted.
    SetEnvironmentVariableA("ProgramW6432",
                            row.inProgramFiles ? parent.c_str() : programW6432.c_str());
    g_dacls = row.dacls;
    g_asked.clear();
    // The replacement answers from g_dacls during this call, so the row's descriptors must be in
    // place and the list of names cleared before it.
    facts.searchFolders = examineSearchFolders(facts.root, facts.path, facts.classPath);
    std::vector<Finding> findings = decideFindings(facts);
    // Compares order and number as well as names: a folder read twice fails the row. The check
    // comes after decideFindings, so a read made there would show too.
    ok(g_asked == row.asked, "%s: the DACLs read: expected %s, got %s", row.what,
       joined(row.asked).c_str(), joined(g_asked).c_str());
    std::vector<const Finding *> writable = withCode(findings, "SEARCH_PATH_WRITABLE");
    // A failed check does not end the row, which is why the loop below has its own guard against
    // more findings than the row expects.
    ok(writable.size() == row.covered.size(), "%s: %zu findings of SEARCH_PATH_WRITABLE, got %zu",
       row.what, row.covered.size(), writable.size());
    for (size_t i = 0; i < writable.size(); ++i) {
      const Finding *finding = writable[i];
      ok(finding->severity == SEVERITY_WARNING, "%s: a warning", row.what);
      // The command is held apart from the fix, which shows it in the form visibleText gives.
      // Comparing that form keeps the text a person reads and the command itself from drifting
      // apart.
      ok(finding->command &&
             finding->fix.find(visibleText(*finding->command)) != std::wstring::npos,
         "%s: the command is the fix's", row.what);
      // The brackets make the searches below match a whole detail. Without them, an expected "may
      // add file" would also be found at the start of "may add file, add subfolder".
      std::wstring details;
      for (const std::wstring &detail : finding->details) details += L"[" + detail + L"]";
      // The two sides must agree: inside Program Files the advice is absent, elsewhere it is
      // present.
      ok(row.inProgramFiles == (details.find(kProgramFilesAlternative) == std::wstring::npos),
         "%s: Program Files offered only where the copy is not there: %s", row.what,
         utf8FromWide(details).c_str());
      // A finding beyond the expected ones was reported by the count above and has nothing in
      // covered or fixes to be compared with.
      if (i >= row.covered.size()) continue;
      // Every folder and principal it covers: named in the details, and held apart.
      const std::vector<std::wstring> &covered = row.covered[i];
      for (const std::wstring &item : covered) {
        ok(details.find(L"[" + item + L"]") != std::wstring::npos, "%s: %s covers %s", row.what,
           utf8FromWide(details).c_str(), utf8FromWide(item).c_str());
      }
      // The loop above shows that nothing expected is absent from the details; the equal number
      // shows that no further grant is held.
      ok(finding->grants.size() == covered.size(), "%s: %zu grants, expected %zu", row.what,
         finding->grants.size(), covered.size());
      for (const FindingGrant &grant : finding->grants) {
        // Ownership is enough for a grant, as with BIN owned by Users under a clean DACL, so
        // rights may be zero when owner is set.
        ok(!grant.sid.empty() && !grant.principal.empty() && !grant.examined.empty() &&
               (grant.rights != 0 || grant.owner),
           "%s: the grant on %s is whole", row.what, utf8FromWide(grant.path).c_str());
      }
      // Only a part of the fix is compared, so the words around the command may change.
      ok(row.fixes[i].empty() || finding->fix.find(row.fixes[i]) != std::wstring::npos,
         "%s: the fix %s holds %s", row.what, utf8FromWide(finding->fix).c_str(),
         utf8FromWide(row.fixes[i]).c_str());
    }
    std::vector<const Finding *> missing = withCode(findings, "FUNCTION_MISSING");
    // One finding when FUNCTION is absent, otherwise none. The rows expect a warning where Users
    // own the root or may make folders in it, and could thus create FUNCTION themselves, and a
    // note in a clean root. The test for empty comes first because missing[0] would not exist.
    ok(missing.size() == (row.functionExists ? 0u : 1u) &&
           (missing.empty() || missing[0]->severity == row.functionMissing),
       "%s: FUNCTION_MISSING as expected", row.what);
    if (!missing.empty()) {
      ok(missing[0]->fix.find(row.functionFix) != std::wstring::npos, "%s: the fix %s holds %s",
         row.what, utf8FromWide(missing[0]->fix).c_str(), utf8FromWide(row.functionFix).c_str());
      // The missing folder is named once: by FUNCTION_MISSING, not among who may write.
      for (const Finding *finding : writable) {
        // Checks the grants by path, since a folder that does not exist has no DACL of its own to
        // report.
        for (const FindingGrant &grant : finding->grants) {
          ok(grant.path != function, "%s: the missing FUNCTION is FUNCTION_MISSING's alone",
             row.what);
        }
      }
    }
  }
  // Covers every call since the start, including those made while the facts were gathered.
  ok(g_askedForOwner, "every DACL is read with the folder's owner");
  SetEnvironmentVariableA("ProgramFiles", programFiles.c_str());
  SetEnvironmentVariableA("ProgramW6432", programW6432.c_str());
  // The last row leaves FUNCTION in place, so it is removed here.
  RemoveDirectoryW(function.c_str());
  return wineTestSummary();
}
