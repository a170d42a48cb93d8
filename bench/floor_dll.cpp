// The floor DLL of the load-cycle benchmark: at process attach it makes the system calls
// that the product library's attach cannot do without in a fresh process (PATH without the
// install root, CLASSPATH not set), and nothing else:
//   the module path; PATH read and set; one attribute query per class-path candidate;
//   CLASSPATH read and set.
// It sets both variables to what the product library sets them to (the benchmark checks
// that), building the texts with plain copies into one stack buffer, each old value read
// straight into place behind the new entries. It imports what the product library imports.
#include <string.h>
#include <windows.h>

namespace {

// Each candidate's name under the root, in the order the product lists them; the first
// one, a folder, stands in the list as "." and the rest as full paths.
const char *const kCandidates[] = {
    "java", "java\\qrnjava.zip",      "java\\qrnjcc.jar", "java\\sqlj.zip",
    "bin",  "tools\\qrnXTrigger.jar", "java\\common.jar"};
const bool kIsFolder[] = {true, false, false, false, true, false, false};

const size_t kValueSize = 32767;  // the environment's bound on a value, terminator included

char *append(char *p, const char *pszText, size_t length) {
  memcpy(p, pszText, length);
  return p + length;
}

void attach(HINSTANCE hInstance) {
  char szRoot[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(hInstance, szRoot, sizeof szRoot);
  if (n == 0 || n >= sizeof szRoot) return;
  char *pszCut = strrchr(szRoot, '\\');
  if (pszCut == nullptr) return;
  *pszCut = '\0';
  pszCut = strrchr(szRoot, '\\');
  if (pszCut == nullptr) return;
  *pszCut = '\0';
  size_t rootLength = (size_t)(pszCut - szRoot);

  char szValue[kValueSize];
  char *p = append(szValue, szRoot, rootLength);
  p = append(p, "\\BIN;", 5);
  p = append(p, szRoot, rootLength);
  p = append(p, "\\FUNCTION;", 10);
  size_t room = kValueSize - (size_t)(p - szValue);
  n = GetEnvironmentVariableA("PATH", p, (DWORD)room);
  if (n == 0 || n >= room) return;
  if (!SetEnvironmentVariableA("PATH", szValue)) return;

  char szCandidate[MAX_PATH + 1];
  char *pszName = append(szCandidate, szRoot, rootLength);
  *pszName++ = '\\';
  p = szValue;
  for (size_t i = 0; i < sizeof kCandidates / sizeof kCandidates[0]; ++i) {
    size_t nameLength = strlen(kCandidates[i]);
    memcpy(pszName, kCandidates[i], nameLength + 1);
    DWORD attributes = GetFileAttributesA(szCandidate);
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != kIsFolder[i]) continue;
    if (i == 0) {
      *p++ = '.';
    } else {
      *p++ = ';';
      p = append(p, szCandidate, (size_t)(pszName - szCandidate) + nameLength);
    }
  }
  if (p == szValue) return;
  *p++ = ';';
  *p = '\0';  // stays the end when CLASSPATH is not set
  room = kValueSize - (size_t)(p - szValue);
  n = GetEnvironmentVariableA("CLASSPATH", p, (DWORD)room);
  if (n >= room) return;
  SetEnvironmentVariableA("CLASSPATH", szValue);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)lpReserved;
  if (dwReason == DLL_PROCESS_ATTACH) attach(hInstance);
  return TRUE;
}

}  // extern "C"
