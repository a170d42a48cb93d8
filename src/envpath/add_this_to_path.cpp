// sqloAddThisToPATH: puts the product's BIN and FUNCTION folders in front of PATH and its
// class-path entries in front of CLASSPATH, once per environment.
#include "envpath/envpath.h"

#include "platform/trace.h"
#include "result_codes.h"
// Last: on the host it redirects the heap calls.
#include "platform/platform.h"

extern "C" {

namespace {

enum : uint32_t {
  POINT_PATH_UNREADABLE = 20,
  POINT_OLD_PATH_NO_MEMORY = 30,
  POINT_PATH_REREAD_FAILED = 40,
  POINT_NEW_PATH_NO_MEMORY = 50,
  POINT_PATH_NOT_SET = 70,
  POINT_NO_CLASS_PATH_LIST = 110,
  POINT_CLASSPATH_UNREADABLE = 120,
  POINT_OLD_CLASSPATH_NO_MEMORY = 130,
  POINT_CLASSPATH_REREAD_FAILED = 140,
  POINT_NEW_CLASSPATH_NO_MEMORY = 150,
  POINT_CLASSPATH_NOT_SET = 170,
};

// The longest value handed to the platform: Wine and Windows both hold this much. A longer
// one may be taken without complaint and garbage stored in its place, the old value lost,
// so it is treated as a refused set.
const size_t kLongestValue = 32766;

const char kBinSuffix[] = "\\BIN;";
const char kFunctionSuffix[] = "\\FUNCTION;";
// The new PATH needs 16 bytes beyond the three lengths; its buffer gets 18.
const int32_t kPathOverhead = 18;

// Reads a variable whose first read reported that it needs `needed` bytes into a buffer
// of exactly that size. The value may have changed in between (another thread): a
// second read that does not fit either is a failure, never a value. Returns the value's
// length, or 0 with *pError set.
DWORD rereadIntoHeap(const char *pszName, DWORD needed, char *pBuffer, DWORD *pError) {
  DWORD length = GetEnvironmentVariableA(pszName, pBuffer, needed);
  if (length == 0) {
    *pError = GetLastError();
    return 0;
  }
  if (length >= needed) {
    *pError = ERROR_MORE_DATA;
    return 0;
  }
  return length;
}

void releaseNewBuffer(char *pBuffer) {
  if (pBuffer == nullptr) return;
  sqloDebugPrint("In sqloAddThisToPATH.110 \n");
  sqloDebugPrint("LocalFree %x", pBuffer);
  LocalFree(pBuffer);
  sqloDebugPrint("In sqloAddThisToPATH.111 \n");
}

void releaseOldBuffer(char *pBuffer) {
  if (pBuffer == nullptr) return;
  sqloDebugPrint("In sqloAddThisToPATH.112 \n");
  sqloDebugPrint("LocalFree %x", pBuffer);
  LocalFree(pBuffer);
  sqloDebugPrint("In sqloAddThisToPATH.113 \n");
}

}  // namespace

void sqloDebugPrint(const char *pszFormat, ...) { (void)pszFormat; }

uint8_t sqloAddThisToPATH(const char *pszPath) {
  uint8_t result = 1;
  // Work buffers: the common case needs no heap at all.
  char szFirst[ENV_WORK_BUFFER_SIZE];
  char szSecond[ENV_WORK_BUFFER_SIZE];
  // Taken from the local heap only for values that do not fit the work buffers.
  char *pOldPath = nullptr;
  char *pNewPath = nullptr;
  char *pOldClassPath = nullptr;
  char *pNewClassPath = nullptr;

  const char *pszOldValue;
  const char *pszOldValueClassPath;
  char *pszNew;
  DWORD oldSize;
  DWORD error;
  int32_t newSize;
  size_t rootLength;
  size_t listLength;
  size_t newStuffSZ;
  size_t newStuffClassPathSZ;
  uint32_t rc;

  memset(szFirst, 0, sizeof szFirst);
  memset(szSecond, 0, sizeof szSecond);
  sqloDebugPrint("In sqloAddThisToPATH\n");
  sqloTraceEntry(PROBE_sqloAddThisToPATH);

  // ---- reading PATH
  // An empty value reads as 0 and leaves the last error as it was: cleared first, a 0
  // without an error is told apart as the empty value.
  SetLastError(ERROR_SUCCESS);
  oldSize = GetEnvironmentVariableA("PATH", szFirst, ENV_WORK_BUFFER_SIZE);
  error = oldSize == 0 ? GetLastError() : ERROR_SUCCESS;
  if (error != ERROR_SUCCESS) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_PATH_UNREADABLE, &error, sizeof error);
    result = 0;
    goto finish;
  }
  if (oldSize > ENV_WORK_BUFFER_SIZE) {
    sqloDebugPrint("In sqloAddThisToPATH.2; Realloc memory\n");
    pOldPath = (char *)LocalAlloc(LMEM_ZEROINIT, oldSize);
    if (pOldPath == nullptr) {
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_OLD_PATH_NO_MEMORY, &oldSize, sizeof oldSize);
      result = 0;
      goto finish;
    }
    sqloDebugPrint("LocalAlloc %x\n", pOldPath);
    oldSize = rereadIntoHeap("PATH", oldSize, pOldPath, &error);
    if (oldSize == 0) {
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_PATH_REREAD_FAILED, &error, sizeof error);
      result = 0;
      goto finish;
    }
    pszOldValue = pOldPath;
  } else {
    pszOldValue = szFirst;
  }

  sqloDebugPrint("In sqloAddThisToPATH.3 pszPath=%s\n", pszPath);
  rootLength = strlen(pszPath);
  // Textual prefix test: an empty root always matches, so nothing is done for it.
  if (_strnicmp(pszOldValue, pszPath, rootLength) == 0) goto finish;

  // ---- writing PATH
  sqloDebugPrint("In sqloAddThisToPATH.4; oldSize=%x\n", oldSize);
  newSize = (int32_t)(2 * rootLength + oldSize) + kPathOverhead;
  sqloDebugPrint("In sqloAddThisToPATH.5; newSize=%x\n", newSize);
  if (newSize <= (int32_t)ENV_WORK_BUFFER_SIZE) {
    pszNew = szSecond;
  } else {
    pNewPath = (char *)LocalAlloc(LMEM_ZEROINIT, (SIZE_T)newSize);
    if (pNewPath == nullptr) {
      result = 0;
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_NEW_PATH_NO_MEMORY, &result, sizeof result);
      goto finish;
    }
    sqloDebugPrint("LocalAlloc %x\n", pNewPath);
    pszNew = pNewPath;
  }
  {
    // The buffer is zero-filled and holds the text with room to spare: no terminator to add.
    char *p = pszNew;
    memcpy(p, pszPath, rootLength);
    p += rootLength;
    memcpy(p, kBinSuffix, sizeof kBinSuffix - 1);
    p += sizeof kBinSuffix - 1;
    memcpy(p, pszPath, rootLength);
    p += rootLength;
    memcpy(p, kFunctionSuffix, sizeof kFunctionSuffix - 1);
    p += sizeof kFunctionSuffix - 1;
    memcpy(p, pszOldValue, oldSize);
  }
  newStuffSZ = strlen(pszNew);
  sqloDebugPrint("In sqloAddThisToPATH.6; PATH=%s\n", pszNew);
  sqloDebugPrint("In sqloAddThisToPATH.7; newStuffSZ=%x\n", newStuffSZ);
  if (newStuffSZ > kLongestValue || !SetEnvironmentVariableA("PATH", pszNew)) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_PATH_NOT_SET, &result, sizeof result);
    result = 0;
    goto finish;
  }
  sqloDebugPrint("In sqloAddThisToPATH.8; \n");

  // ---- building the class-path entry list (PATH stays changed whatever follows)
  memset(szSecond, 0, sizeof szSecond);
  rc = sqloGetClassPathEntries(szSecond, pszPath, ENV_WORK_BUFFER_SIZE);
  if (rc != RC_OK) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_NO_CLASS_PATH_LIST, &rc, sizeof rc);
    result = 0;
    goto finish;
  }
  listLength = strlen(szSecond);

  // ---- reading CLASSPATH
  memset(szFirst, 0, sizeof szFirst);
  // As for PATH: a 0 without an error is the empty value.
  SetLastError(ERROR_SUCCESS);
  oldSize = GetEnvironmentVariableA("CLASSPATH", szFirst, ENV_WORK_BUFFER_SIZE);
  error = oldSize == 0 ? GetLastError() : ERROR_SUCCESS;
  if (error != ERROR_SUCCESS) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_CLASSPATH_UNREADABLE, &error, sizeof error);
    // Not set is no failure: the old value is then empty.
    if (error != ERROR_ENVVAR_NOT_FOUND) {
      result = 0;
      goto finish;
    }
    pszOldValueClassPath = szFirst;
  } else if (oldSize > ENV_WORK_BUFFER_SIZE) {
    sqloDebugPrint("In sqloAddThisToPATH.102; Realloc memory\n");
    pOldClassPath = (char *)LocalAlloc(LMEM_ZEROINIT, oldSize);
    if (pOldClassPath == nullptr) {
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_OLD_CLASSPATH_NO_MEMORY, &oldSize,
                    sizeof oldSize);
      result = 0;
      goto finish;
    }
    sqloDebugPrint("LocalAlloc %x\n", pOldClassPath);
    oldSize = rereadIntoHeap("CLASSPATH", oldSize, pOldClassPath, &error);
    if (oldSize == 0) {
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_CLASSPATH_REREAD_FAILED, &error, sizeof error);
      result = 0;
      goto finish;
    }
    pszOldValueClassPath = pOldClassPath;
  } else {
    pszOldValueClassPath = szFirst;
  }

  sqloDebugPrint("In sqloAddThisToPATH.103 pszOldValueClassPath=%s\n", pszOldValueClassPath);
  // An empty list always ends here; an old value shorter than the list is never compared.
  if (listLength <= oldSize && _strnicmp(pszOldValueClassPath, szSecond, listLength) == 0) {
    goto finish;
  }

  // ---- writing CLASSPATH: the list directly followed by the old value
  sqloDebugPrint("In sqloAddThisToPATH.104; oldSize=%x\n", oldSize);
  newSize = (int32_t)(oldSize + listLength) + 1;
  sqloDebugPrint("In sqloAddThisToPATH.105; newSize=%x\n", newSize);
  if (newSize <= (int32_t)ENV_WORK_BUFFER_SIZE) {
    // The list already stands in the second work buffer.
    pszNew = szSecond;
  } else {
    pNewClassPath = (char *)LocalAlloc(LMEM_ZEROINIT, (SIZE_T)newSize);
    if (pNewClassPath == nullptr) {
      result = 0;
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_NEW_CLASSPATH_NO_MEMORY, &result, sizeof result);
      goto finish;
    }
    sqloDebugPrint("LocalAlloc %x\n", pNewClassPath);
    memcpy(pNewClassPath, szSecond, listLength);
    pszNew = pNewClassPath;
  }
  memcpy(pszNew + listLength, pszOldValueClassPath, oldSize);
  newStuffClassPathSZ = strlen(pszNew);
  sqloDebugPrint("In sqloAddThisToPATH.106; CLASSPATH=%s\n", pszNew);
  sqloDebugPrint("In sqloAddThisToPATH.107; newStuffClassPathSZ=%x\n", newStuffClassPathSZ);
  if (newStuffClassPathSZ > kLongestValue || !SetEnvironmentVariableA("CLASSPATH", pszNew)) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_CLASSPATH_NOT_SET, &result, sizeof result);
    result = 0;
  } else {
    sqloDebugPrint("In sqloAddThisToPATH.108; \n");
  }

finish:
  sqloTraceExit(PROBE_sqloAddThisToPATH, sqloExitOfFlag(result));
  sqloDebugPrint("In sqloAddThisToPATH.109; \n");
  releaseNewBuffer(pNewPath);
  releaseOldBuffer(pOldPath);
  releaseOldBuffer(pOldClassPath);
  releaseNewBuffer(pNewClassPath);
  return result;
}

}  // extern "C"
