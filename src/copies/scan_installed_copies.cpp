// sqloScanInstalledCopies: walks the registered copies in registry order and stops at the
// first one whose path holds the root; a walk over a key that changed meanwhile is done
// again, a bounded number of times.
#include "copies/copies.h"
#include "copies/copies_internal.h"
#include "entry/entry.h"
#include "platform/path_separator.h"
#include "platform/trace.h"
#include "result_codes.h"
// Last: on the host it redirects the heap calls.
#include "platform/platform.h"

namespace {

enum : uint32_t {
  POINT_ROOT = 10,
  POINT_SUB_KEY_NAME = 20,
  POINT_PATH_VALUE = 30,
  POINT_FOUND = 31,
  POINT_VALUE_UNREADABLE = 32,
  POINT_SUB_KEY_UNOPENED = 33,
};

// The read is one byte short of the buffer, so the value is always terminated; a longer
// value counts as unreadable.
const DWORD kPathValueReadSize = COPY_PATH_SIZE - 1;
// A registry key name has at most 255 characters; its 8-bit form takes up to three bytes
// for each (UTF-8), so this buffer holds any name the enumeration can give. What a
// platform leaves in a buffer that was too small is not to be used: Wine writes nothing
// there, and a scan that took it would reuse the previous copy's name, or an empty one,
// which opens INSTALLEDCOPIES itself.
const DWORD kEnumNameCapacity = 255 * 3 + 1;
const size_t kLongestCopyName = COPY_NAME_SIZE - 1;

// A name of more than 128 bytes is used cut to its first 128, whole characters only: a
// double-byte character that the cut would split goes with it.
void cutCopyName(char *pszName) {
  size_t i = 0;
  while (pszName[i] != '\0') {
    size_t width = sqloIsLeadByte((unsigned char)pszName[i]) && pszName[i + 1] != '\0' ? 2 : 1;
    if (i + width > kLongestCopyName) break;
    i += width;
  }
  pszName[i] = '\0';
}

uint32_t resultOfOpenError(LONG error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return RC_ACCESS_DENIED;
    case ERROR_FILE_NOT_FOUND:
      return RC_KEY_NOT_FOUND;
    default:
      return RC_REGISTRY_ERROR;
  }
}

// Walks of the copies in all, when the key keeps changing under them.
const int kWalks = 4;

// What tells whether INSTALLEDCOPIES changed: adding or removing a sub-key changes its
// count or the key's last-write time, or both.
struct KeyState {
  DWORD subKeys;
  FILETIME lastWrite;
};

bool readKeyState(HKEY hKey, KeyState *pState) {
  memset(pState, 0, sizeof *pState);
  return RegQueryInfoKeyA(hKey, nullptr, nullptr, nullptr, &pState->subKeys, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, &pState->lastWrite) == ERROR_SUCCESS;
}

bool sameKeyState(const KeyState &a, const KeyState &b) {
  return a.subKeys == b.subKeys && a.lastWrite.dwLowDateTime == b.lastWrite.dwLowDateTime &&
         a.lastWrite.dwHighDateTime == b.lastWrite.dwHighDateTime;
}

// One walk by index, from the first sub-key to the first copy whose path holds the root,
// or to the first that cannot be read. A match is left in pszName and pszValue; nothing
// global changes here, since a walk over a key that changed meanwhile may have skipped a
// copy (those behind a removed one move down an index) and proves nothing.
bool walkCopies(HKEY hCopies, const char *pszRootCopy, char *pszName, char *pszValue,
                char *pszSubKeyPath) {
  for (DWORD index = 0;; ++index) {
    DWORD length = kEnumNameCapacity;
    FILETIME lastWrite;
    LONG error =
        RegEnumKeyExA(hCopies, index, pszName, &length, nullptr, nullptr, nullptr, &lastWrite);
    // Past the last sub-key, or a failure (also "more data", which no name can cause in this
    // buffer): neither is recorded, and the buffer is not read.
    if (error != ERROR_SUCCESS) return false;
    if (length > kEnumNameCapacity - 1) length = kEnumNameCapacity - 1;
    pszName[length] = '\0';
    cutCopyName(pszName);
    sqloTraceText(PROBE_sqloScanInstalledCopies, POINT_SUB_KEY_NAME, pszName);

    memset(pszSubKeyPath, 0, COPY_PATH_SIZE);
    strncpy(pszSubKeyPath, COPIES_INSTALLED_COPIES_KEY, COPIES_INSTALLED_COPIES_KEY_COUNT);
    copiesAppend(pszSubKeyPath, COPY_PATH_SIZE, "\\");
    copiesAppend(pszSubKeyPath, COPY_PATH_SIZE, pszName);
    HKEY hCopy;
    error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszSubKeyPath, 0, KEY_READ, &hCopy);
    if (error != ERROR_SUCCESS) {
      DWORD code = (DWORD)error;
      sqloTraceData(PROBE_sqloScanInstalledCopies, POINT_SUB_KEY_UNOPENED, &code, sizeof code);
      return false;
    }

    memset(pszValue, 0, COPY_PATH_SIZE);
    DWORD size = kPathValueReadSize;
    error = RegQueryValueExA(hCopy, COPIES_PATH_VALUE, nullptr, nullptr, (LPBYTE)pszValue, &size);
    if (error != ERROR_SUCCESS) {
      DWORD code = (DWORD)error;
      sqloTraceData(PROBE_sqloScanInstalledCopies, POINT_VALUE_UNREADABLE, &code, sizeof code);
      RegCloseKey(hCopy);
      return false;
    }
    sqloTraceText(PROBE_sqloScanInstalledCopies, POINT_PATH_VALUE, pszValue);

    bool within = sqloPathIsWithin(pszValue, pszRootCopy) != 0;
    if (within) {
      uint8_t found = 1;
      sqloTraceData(PROBE_sqloScanInstalledCopies, POINT_FOUND, &found, sizeof found);
    }
    RegCloseKey(hCopy);
    if (within) return true;
  }
}

}  // namespace

extern "C" {

uint32_t sqloScanInstalledCopies(const char *pszRootCopy, char *pszMatchedName) {
  char szName[kEnumNameCapacity];
  char szSubKeyPath[COPY_PATH_SIZE];
  char szValue[COPY_PATH_SIZE];
  uint32_t result = RC_REGISTRY_ERROR;
  HKEY hCopies;
  LONG error;
  memset(szName, 0, sizeof szName);
  memset(szSubKeyPath, 0, sizeof szSubKeyPath);
  memset(szValue, 0, sizeof szValue);
  sqloTraceEntry(PROBE_sqloScanInstalledCopies);
  sqloTraceText(PROBE_sqloScanInstalledCopies, POINT_ROOT, pszRootCopy);
  pszMatchedName[0] = '\0';

  error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, COPIES_INSTALLED_COPIES_KEY, 0, KEY_READ, &hCopies);
  if (error != ERROR_SUCCESS) {
    result = resultOfOpenError(error);
    goto finish;
  }

  // A walk counts only when the key held still from its start to its end; a key that never
  // does, or whose state cannot be read, is a registry failure, never a copy.
  for (int walk = 0; walk < kWalks; ++walk) {
    KeyState before;
    KeyState after;
    if (!readKeyState(hCopies, &before)) break;
    bool found = walkCopies(hCopies, pszRootCopy, szName, szValue, szSubKeyPath);
    if (!readKeyState(hCopies, &after)) break;
    if (!sameKeyState(before, after)) continue;
    if (found) {
      // The root becomes the path as registered, trailing backslash and letter case kept.
      memset(g_szInstallPath, 0, sizeof g_szInstallPath);
      strncpy(g_szInstallPath, szValue, sizeof g_szInstallPath);
      // The cut name has at most 128 bytes: it fits with its terminator.
      memcpy(pszMatchedName, szName, strlen(szName) + 1);
    }
    result = found ? RC_OK : RC_NO_MATCHING_COPY;
    break;
  }
  RegCloseKey(hCopies);

finish:
  sqloTraceExit(PROBE_sqloScanInstalledCopies, sqloExitOfCode(result));
  return result;
}

}  // extern "C"
