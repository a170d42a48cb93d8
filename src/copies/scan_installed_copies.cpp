// sqloScanInstalledCopies: walks the registered copies in registry order and stops at the
// first one whose path holds the root.
#include "copies/copies.h"
#include "copies/copies_internal.h"
#include "entry/entry.h"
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
    size_t width = IsDBCSLeadByteEx(CP_ACP, (BYTE)pszName[i]) && pszName[i + 1] != '\0' ? 2 : 1;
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

}  // namespace

extern "C" {

uint32_t sqloScanInstalledCopies(const char *pszRootCopy, char *pszMatchedName) {
  char szName[kEnumNameCapacity];
  char szSubKeyPath[COPY_PATH_SIZE];
  char szValue[COPY_PATH_SIZE];
  uint8_t found = 0;
  uint32_t result;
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

  for (DWORD index = 0;; ++index) {
    DWORD length = kEnumNameCapacity;
    FILETIME lastWrite;
    error = RegEnumKeyExA(hCopies, index, szName, &length, nullptr, nullptr, nullptr, &lastWrite);
    // Past the last sub-key, or a failure (also "more data", which no name can cause in this
    // buffer): neither is recorded, and the buffer is not read.
    if (error != ERROR_SUCCESS) break;
    if (length > kEnumNameCapacity - 1) length = kEnumNameCapacity - 1;
    szName[length] = '\0';
    cutCopyName(szName);
    sqloTraceText(PROBE_sqloScanInstalledCopies, POINT_SUB_KEY_NAME, szName);

    memset(szSubKeyPath, 0, sizeof szSubKeyPath);
    strncpy(szSubKeyPath, COPIES_INSTALLED_COPIES_KEY, COPIES_INSTALLED_COPIES_KEY_COUNT);
    copiesAppend(szSubKeyPath, sizeof szSubKeyPath, "\\");
    copiesAppend(szSubKeyPath, sizeof szSubKeyPath, szName);
    HKEY hCopy;
    error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, szSubKeyPath, 0, KEY_READ, &hCopy);
    if (error != ERROR_SUCCESS) {
      DWORD code = (DWORD)error;
      sqloTraceData(PROBE_sqloScanInstalledCopies, POINT_SUB_KEY_UNOPENED, &code, sizeof code);
      break;
    }

    memset(szValue, 0, sizeof szValue);
    DWORD size = kPathValueReadSize;
    error = RegQueryValueExA(hCopy, COPIES_PATH_VALUE, nullptr, nullptr, (LPBYTE)szValue, &size);
    if (error != ERROR_SUCCESS) {
      DWORD code = (DWORD)error;
      sqloTraceData(PROBE_sqloScanInstalledCopies, POINT_VALUE_UNREADABLE, &code, sizeof code);
      RegCloseKey(hCopy);
      break;
    }
    sqloTraceText(PROBE_sqloScanInstalledCopies, POINT_PATH_VALUE, szValue);

    if (sqloPathIsWithin(szValue, pszRootCopy)) {
      // The root becomes the path as registered, trailing backslash and letter case kept.
      memset(g_szInstallPath, 0, sizeof g_szInstallPath);
      strncpy(g_szInstallPath, szValue, sizeof g_szInstallPath);
      // The cut name has at most 128 bytes: it fits with its terminator.
      memcpy(pszMatchedName, szName, strlen(szName) + 1);
      found = 1;
      sqloTraceData(PROBE_sqloScanInstalledCopies, POINT_FOUND, &found, sizeof found);
    }
    RegCloseKey(hCopy);
    if (found) break;
  }
  RegCloseKey(hCopies);
  result = found ? RC_OK : RC_NO_MATCHING_COPY;

finish:
  sqloTraceExit(PROBE_sqloScanInstalledCopies, sqloExitOfCode(result));
  return result;
}

}  // extern "C"
