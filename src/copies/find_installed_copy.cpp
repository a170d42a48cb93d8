// sqloFindInstalledCopy: which registered copy the library belongs to. The registry is
// scanned only while no copy is known; after that the globals answer.
#include "copies/copies.h"
#include "copies/copies_internal.h"
#include "entry/entry.h"
#include "platform/trace.h"
#include "result_codes.h"
// Last: on the host it redirects the heap calls.
#include "platform/platform.h"

namespace {

enum : uint32_t {
  POINT_ROOT_COPY = 80,  // sqloCopyInstallRoot
  POINT_LOOKUP = 10,     // the root before the scan; the copy and its key paths after
};

}  // namespace

extern "C" {

uint32_t sqloCopyInstallRoot(char *pszRootCopy) {
  sqloTraceEntry(PROBE_sqloCopyInstallRoot);
  // At most 260 characters, always terminated, whatever the global holds.
  memset(pszRootCopy, 0, COPY_PATH_SIZE);
  memcpy(pszRootCopy, g_szInstallPath, strnlen(g_szInstallPath, COPY_PATH_SIZE - 1));
  sqloTraceText(PROBE_sqloCopyInstallRoot, POINT_ROOT_COPY, pszRootCopy);
  sqloTraceExit(PROBE_sqloCopyInstallRoot, sqloExitOfCode(RC_OK));
  return RC_OK;
}

uint32_t sqloFindInstalledCopy(char *pszCopyName, uint64_t capacity) {
  char szRootCopy[COPY_PATH_SIZE];
  char szMatchedName[COPY_NAME_SIZE];
  uint32_t result = RC_OK;
  memset(szRootCopy, 0, sizeof szRootCopy);
  memset(szMatchedName, 0, sizeof szMatchedName);
  sqloTraceEntry(PROBE_sqloFindInstalledCopy);

  if (g_szCopyName[0] != '\0') {
    // Known: nothing to scan, only the capacity to test.
    if (capacity < strlen(g_szCopyName) + 1) {
      result = RC_BUFFER_TOO_SMALL;
      goto finish;
    }
  } else {
    sqloCopyInstallRoot(szRootCopy);
    if (szRootCopy[0] == '\0') {
      result = RC_COPY_NOT_FOUND;
      goto finish;
    }
    sqloTraceText(PROBE_sqloFindInstalledCopy, POINT_LOOKUP, szRootCopy);
    // Why the scan failed shows only in its own exit record.
    if (sqloScanInstalledCopies(szRootCopy, szMatchedName) != RC_OK) {
      result = RC_COPY_NOT_FOUND;
      goto finish;
    }
    size_t nameLength = strnlen(szMatchedName, sizeof szMatchedName);
    if (capacity < nameLength + 1) {
      result = RC_BUFFER_TOO_SMALL;
      goto finish;
    }
    if (nameLength + 1 > COPY_NAME_SIZE) {
      result = RC_NAME_TOO_LONG;
      goto finish;
    }
    strncpy(g_szCopyName, szMatchedName, COPY_NAME_SIZE);
  }

  memcpy(pszCopyName, g_szCopyName, strlen(g_szCopyName) + 1);
  // Always the INSTALLEDCOPIES form, also for a name that sqloSetCopyName took as legacy.
  copiesDeriveProfileKeys(g_szCopyName, false);
  sqloTraceData3(PROBE_sqloFindInstalledCopy, POINT_LOOKUP, g_szCopyName, strlen(g_szCopyName),
                 g_szProfilesKey, strlen(g_szProfilesKey), g_szGlobalProfileKey,
                 strlen(g_szGlobalProfileKey));

finish:
  sqloTraceExit(PROBE_sqloFindInstalledCopy, sqloExitOfCode(result));
  return result;
}

}  // extern "C"
