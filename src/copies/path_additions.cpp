// sqloGetPathAdditions: what the installed copy contributes to PATH, built once from the
// install path and then kept for the life of the process.
#include "copies/copies.h"
#include "copies/copies_internal.h"
#include "entry/entry.h"
#include "platform/path_separator.h"
#include "platform/trace.h"
#include "result_codes.h"
// Last: on the host it redirects the heap calls.
#include "platform/platform.h"

namespace {

// The install path is asked for with this capacity (260 characters and the terminator);
// the work buffer has one byte more, so that a 260-character path still gets its closing
// backslash.
const uint64_t kInstallPathCapacity = INSTALL_PATH_SIZE;
const size_t kWorkSize = INSTALL_PATH_SIZE + 1;

}  // namespace

extern "C" {

char g_szPathAdditions[PATH_ADDITIONS_SIZE];

uint32_t sqloGetPathAdditions(char *pszOut, uint64_t capacity) {
  char szWork[kWorkSize];
  uint32_t result = RC_OK;
  size_t length;
  memset(szWork, 0, sizeof szWork);
  sqloTraceEntry(PROBE_sqloGetPathAdditions);

  if (pszOut == nullptr) {
    result = RC_NULL_ARGUMENT;
    goto finish;
  }
  if (g_szPathAdditions[0] == '\0') {
    result = sqloGetInstallPath(szWork, kInstallPathCapacity);
    if (result != RC_OK) {
      // Nothing is kept, so the next call tries again.
      if (capacity > 0) pszOut[0] = '\0';
      goto finish;
    }
    length = strlen(szWork);
    bool endsWithSeparator;
    sqloFindLastSeparator(szWork, &endsWithSeparator);
    if (length > 0 && !endsWithSeparator) szWork[length] = '\\';
    // 2 * 261 + 13 characters at most: the global has room for all of it.
    copiesAppend(g_szPathAdditions, sizeof g_szPathAdditions, szWork);
    copiesAppend(g_szPathAdditions, sizeof g_szPathAdditions, "BIN;");
    copiesAppend(g_szPathAdditions, sizeof g_szPathAdditions, szWork);
    copiesAppend(g_szPathAdditions, sizeof g_szPathAdditions, "FUNCTION;");
  }

  length = strlen(g_szPathAdditions);
  if (capacity < length + 1) {
    // The built text stays: only this caller's buffer was too small.
    if (capacity > 0) pszOut[0] = '\0';
    result = RC_BUFFER_TOO_SMALL;
  } else {
    memcpy(pszOut, g_szPathAdditions, length + 1);
  }

finish:
  sqloTraceExit(PROBE_sqloGetPathAdditions, sqloExitOfCode(result));
  return result;
}

}  // extern "C"
