// sqloGetInstallPath, sqloGetGlobalProfileKeyPath, sqloGetProfilesKeyPath: one global text
// each, looked up first while what it depends on is not known yet.
#include "copies/copies.h"
#include "entry/entry.h"
#include "platform/trace.h"
#include "result_codes.h"
// Last: on the host it redirects the heap calls.
#include "platform/platform.h"

namespace {

// Hands out pszText; runs the lookup first when pszTrigger is empty. The lookup's name is
// only a means to fill the globals and is dropped.
uint32_t answerQuery(uint32_t probe, const char *pszTrigger, const char *pszText, char *pszOut,
                     uint64_t capacity) {
  char szScratchName[COPY_SCRATCH_NAME_SIZE];
  uint32_t result = RC_OK;
  memset(szScratchName, 0, sizeof szScratchName);
  sqloTraceEntry(probe);

  if (pszOut == nullptr) {
    sqloTraceExit(probe, sqloExitOfCode(RC_NULL_ARGUMENT));
    return RC_NULL_ARGUMENT;
  }
  if (pszTrigger[0] == '\0') {
    result = sqloFindInstalledCopy(szScratchName, sizeof szScratchName);
  }
  if (result == RC_OK) {
    size_t length = strlen(pszText);
    if (capacity < length + 1) {
      result = RC_BUFFER_TOO_SMALL;
    } else {
      memcpy(pszOut, pszText, length + 1);
    }
  }
  if (result != RC_OK && capacity > 0) pszOut[0] = '\0';

  sqloTraceExit(probe, sqloExitOfCode(result));
  return result;
}

}  // namespace

extern "C" {

uint32_t sqloGetInstallPath(char *pszOut, uint64_t capacity) {
  return answerQuery(PROBE_sqloGetInstallPath, g_szInstallPath, g_szInstallPath, pszOut, capacity);
}

uint32_t sqloGetGlobalProfileKeyPath(char *pszOut, uint64_t capacity) {
  return answerQuery(PROBE_sqloGetGlobalProfileKeyPath, g_szCopyName, g_szGlobalProfileKey, pszOut,
                     capacity);
}

uint32_t sqloGetProfilesKeyPath(char *pszOut, uint64_t capacity) {
  return answerQuery(PROBE_sqloGetProfilesKeyPath, g_szCopyName, g_szProfilesKey, pszOut, capacity);
}

}  // extern "C"
