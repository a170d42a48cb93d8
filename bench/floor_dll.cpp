// The floor DLL of the load-cycle benchmark: at process attach it makes the system calls
// that the product library's attach cannot do without in a fresh process (PATH without the
// install root, CLASSPATH not set), the same calls the product library makes, and nothing
// else:
//   the module path, read wide and converted once to 8-bit text for the attribute queries;
//   PATH read and set; one attribute query per class-path candidate; CLASSPATH read and
//   set, both variables as wide text.
// It sets both variables to what the product library sets them to (the benchmark checks
// that). The texts are built with plain copies into one buffer in the DLL's data, as the
// product library keeps its own there, each old value read straight into place behind the
// new entries. It imports what the product library imports.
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
WCHAR g_wszValue[kValueSize];     // only the characters written are ever touched

WCHAR *append(WCHAR *p, const WCHAR *pwszText, size_t length) {
  memcpy(p, pwszText, length * sizeof(WCHAR));
  return p + length;
}

WCHAR *appendAscii(WCHAR *p, const char *pszText) {
  while (*pszText != '\0') *p++ = (WCHAR)(unsigned char)*pszText++;
  return p;
}

void attach(HINSTANCE hInstance) {
  WCHAR wszRoot[MAX_PATH + 1];
  DWORD n = GetModuleFileNameW(hInstance, wszRoot, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return;
  WCHAR *pwszCut = wcsrchr(wszRoot, L'\\');
  if (pwszCut == nullptr) return;
  *pwszCut = L'\0';
  pwszCut = wcsrchr(wszRoot, L'\\');
  if (pwszCut == nullptr) return;
  *pwszCut = L'\0';
  size_t rootLength = (size_t)(pwszCut - wszRoot);

  // The 8-bit root, for the attribute queries.
  char szCandidate[MAX_PATH + 1];
  BOOL usedDefault = FALSE;
  int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wszRoot, (int)rootLength,
                                  szCandidate, MAX_PATH - 1, nullptr, &usedDefault);
  if (bytes == 0 || usedDefault) return;

  WCHAR *p = append(g_wszValue, wszRoot, rootLength);
  p = appendAscii(p, "\\BIN;");
  p = append(p, wszRoot, rootLength);
  p = appendAscii(p, "\\FUNCTION;");
  size_t room = kValueSize - (size_t)(p - g_wszValue);
  n = GetEnvironmentVariableW(L"PATH", p, (DWORD)room);
  if (n == 0 || n >= room) return;
  if (!SetEnvironmentVariableW(L"PATH", g_wszValue)) return;

  char *pszName = szCandidate + bytes;
  *pszName++ = '\\';
  p = g_wszValue;
  for (size_t i = 0; i < sizeof kCandidates / sizeof kCandidates[0]; ++i) {
    size_t nameLength = strlen(kCandidates[i]);
    if ((size_t)(pszName - szCandidate) + nameLength > MAX_PATH) continue;
    memcpy(pszName, kCandidates[i], nameLength + 1);
    DWORD attributes = GetFileAttributesA(szCandidate);
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != kIsFolder[i]) continue;
    if (i == 0) {
      *p++ = L'.';
    } else {
      *p++ = L';';
      p = append(p, wszRoot, rootLength);
      *p++ = L'\\';
      p = appendAscii(p, kCandidates[i]);
    }
  }
  if (p == g_wszValue) return;
  *p++ = L';';
  *p = L'\0';  // stays the end when CLASSPATH is not set
  room = kValueSize - (size_t)(p - g_wszValue);
  n = GetEnvironmentVariableW(L"CLASSPATH", p, (DWORD)room);
  if (n >= room) return;
  SetEnvironmentVariableW(L"CLASSPATH", g_wszValue);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)lpReserved;
  if (dwReason == DLL_PROCESS_ATTACH) attach(hInstance);
  return TRUE;
}

}  // extern "C"
