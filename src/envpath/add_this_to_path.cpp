// sqloAddThisToPATH: puts the product's BIN and FUNCTION folders in front of PATH and its
// class-path entries in front of CLASSPATH, once per environment.
//
// Both variables are read and written as wide text: their old values hold entries of other
// software that the ANSI code page may not show, and an 8-bit round trip would rewrite
// them. Only the root and the class-path list are 8-bit; each is converted once.
#include "envpath/envpath.h"

#include "entry/entry.h"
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

// The longest value handed to the platform, in characters: Wine and Windows both hold this
// much. A longer one may be taken without complaint and garbage stored in its place, the
// old value lost, so it is treated as a refused set.
const size_t kLongestValue = 32766;

const WCHAR kBinSuffix[] = QRN_WIDE("\\BIN;");
const WCHAR kFunctionSuffix[] = QRN_WIDE("\\FUNCTION;");
const size_t kBinSuffixLength = sizeof kBinSuffix / sizeof(WCHAR) - 1;
const size_t kFunctionSuffixLength = sizeof kFunctionSuffix / sizeof(WCHAR) - 1;
// The new PATH needs 16 characters beyond the three lengths; its buffer gets 18.
const int32_t kPathOverhead = 18;

// The two work buffers of 32,766 characters (64 KB each). They live in the library's data,
// not on the stack of the thread that loads the library, whose size is not ours to know:
// the process attach is their only user, and the loader runs attaches one at a time.
//
// Each keeps how many of its leading characters may be non-zero; every character behind
// them is zero. They are all zero at load, so a clear that zeroes that many leaves the
// buffer as zero as clearing it whole, without touching the pages that no value reached:
// in a fresh load those would each fault in only to be zeroed.
struct WorkBuffer {
  WCHAR wsz[ENV_WORK_BUFFER_SIZE];
  size_t written;
};
WorkBuffer g_first;
WorkBuffer g_second;

void clearWork(WorkBuffer *pWork) {
  memset(pWork->wsz, 0, pWork->written * sizeof(WCHAR));
  pWork->written = 0;
}

void noteWritten(WorkBuffer *pWork, size_t characters) {
  if (characters > ENV_WORK_BUFFER_SIZE) characters = ENV_WORK_BUFFER_SIZE;
  if (characters > pWork->written) pWork->written = characters;
}

size_t wideLength(const WCHAR *pwsz) {
  size_t length = 0;
  while (pwsz[length] != 0) ++length;
  return length;
}

WCHAR foldAscii(WCHAR c) { return c >= 'A' && c <= 'Z' ? (WCHAR)(c - 'A' + 'a') : c; }

// Whether the text begins with the prefix's first `length` characters, ASCII letters
// compared without regard to case. A shorter text differs at its terminator.
bool beginsWithNoCase(const WCHAR *pwszText, const WCHAR *pwszPrefix, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (foldAscii(pwszText[i]) != foldAscii(pwszPrefix[i])) return false;
  }
  return true;
}

// A first read into a work buffer: the length of a value that fit, the size needed for
// one that did not, or 0 with *pError set. An empty value also reads as 0 and leaves the
// last error as it was, so the error is cleared first: 0 without one is the empty value
// (*pError 0).
DWORD firstRead(const WCHAR *pwszName, WorkBuffer *pWork, DWORD *pError) {
  SetLastError(ERROR_SUCCESS);
  DWORD length = GetEnvironmentVariableW(pwszName, pWork->wsz, ENV_WORK_BUFFER_SIZE);
  *pError = length == 0 ? GetLastError() : ERROR_SUCCESS;
  // A value that fit is there with its terminator; of any other outcome nothing says how
  // much the platform wrote, so the whole buffer counts as written.
  const bool fit = length != 0 && length < ENV_WORK_BUFFER_SIZE;
  noteWritten(pWork, fit ? (size_t)length + 1 : (size_t)ENV_WORK_BUFFER_SIZE);
  return length;
}

// Reads a variable whose first read reported that it needs `needed` characters into a
// buffer of exactly that size. The value may have changed in between (another thread): a
// second read that does not fit either is a failure, never a value. Returns the value's
// length, or 0 with *pError set.
DWORD rereadIntoHeap(const WCHAR *pwszName, DWORD needed, WCHAR *pwszBuffer, DWORD *pError) {
  DWORD length = GetEnvironmentVariableW(pwszName, pwszBuffer, needed);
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

WCHAR *allocateCharacters(size_t count) {
  return (WCHAR *)LocalAlloc(LMEM_ZEROINIT, count * sizeof(WCHAR));
}

void releaseNewBuffer(WCHAR *pBuffer) {
  if (pBuffer == nullptr) return;
  sqloDebugPrint("In sqloAddThisToPATH.110 \n");
  sqloDebugPrint("LocalFree %x", pBuffer);
  LocalFree(pBuffer);
  sqloDebugPrint("In sqloAddThisToPATH.111 \n");
}

void releaseOldBuffer(WCHAR *pBuffer) {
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
  WCHAR *const pwszFirst = g_first.wsz;
  WCHAR *const pwszSecond = g_second.wsz;
  // The root as wide text, converted once. The install root holds at most 260 characters,
  // so no more of the argument is taken.
  WCHAR wszRoot[INSTALL_PATH_SIZE];
  // The class-path list as its routine hands it out: 8-bit, never longer than its cache.
  char szList[CLASS_PATH_ENTRIES_SIZE];
  // Taken from the local heap only for values that do not fit the work buffers.
  WCHAR *pOldPath = nullptr;
  WCHAR *pNewPath = nullptr;
  WCHAR *pOldClassPath = nullptr;
  WCHAR *pNewClassPath = nullptr;

  const WCHAR *pwszOldValue;
  const WCHAR *pszOldValueClassPath;
  WCHAR *pwszNew;
  DWORD oldSize;
  DWORD error;
  int32_t newSize;
  size_t rootLength;
  size_t listLength;
  size_t newStuffSZ;
  size_t newStuffClassPathSZ;
  uint32_t rc;

  clearWork(&g_first);
  clearWork(&g_second);
  sqloDebugPrint("In sqloAddThisToPATH\n");
  sqloTraceEntry(PROBE_sqloAddThisToPATH);

  // ---- reading PATH
  oldSize = firstRead(QRN_WIDE("PATH"), &g_first, &error);
  if (error != ERROR_SUCCESS) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_PATH_UNREADABLE, &error, sizeof error);
    result = 0;
    goto finish;
  }
  if (oldSize > ENV_WORK_BUFFER_SIZE) {
    sqloDebugPrint("In sqloAddThisToPATH.2; Realloc memory\n");
    pOldPath = allocateCharacters(oldSize);
    if (pOldPath == nullptr) {
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_OLD_PATH_NO_MEMORY, &oldSize, sizeof oldSize);
      result = 0;
      goto finish;
    }
    sqloDebugPrint("LocalAlloc %x\n", pOldPath);
    oldSize = rereadIntoHeap(QRN_WIDE("PATH"), oldSize, pOldPath, &error);
    if (oldSize == 0) {
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_PATH_REREAD_FAILED, &error, sizeof error);
      result = 0;
      goto finish;
    }
    pwszOldValue = pOldPath;
  } else {
    pwszOldValue = pwszFirst;
  }

  sqloDebugPrint("In sqloAddThisToPATH.3 pszPath=%s\n", pszPath);
  memset(wszRoot, 0, sizeof wszRoot);
  rootLength =
      (size_t)MultiByteToWideChar(CP_ACP, 0, pszPath, (int)strnlen(pszPath, INSTALL_PATH_SIZE - 1),
                                  wszRoot, INSTALL_PATH_SIZE - 1);
  // Textual prefix test: an empty root always matches, so nothing is done for it.
  if (beginsWithNoCase(pwszOldValue, wszRoot, rootLength)) goto finish;

  // ---- writing PATH
  sqloDebugPrint("In sqloAddThisToPATH.4; oldSize=%x\n", oldSize);
  newSize = (int32_t)(2 * rootLength + oldSize) + kPathOverhead;
  sqloDebugPrint("In sqloAddThisToPATH.5; newSize=%x\n", newSize);
  if (newSize <= (int32_t)ENV_WORK_BUFFER_SIZE) {
    pwszNew = pwszSecond;
    noteWritten(&g_second, (size_t)newSize);
  } else {
    pNewPath = allocateCharacters((size_t)newSize);
    if (pNewPath == nullptr) {
      result = 0;
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_NEW_PATH_NO_MEMORY, &result, sizeof result);
      goto finish;
    }
    sqloDebugPrint("LocalAlloc %x\n", pNewPath);
    pwszNew = pNewPath;
  }
  {
    // The buffer is zero-filled and holds the text with room to spare: no terminator to add.
    WCHAR *p = pwszNew;
    memcpy(p, wszRoot, rootLength * sizeof(WCHAR));
    p += rootLength;
    memcpy(p, kBinSuffix, kBinSuffixLength * sizeof(WCHAR));
    p += kBinSuffixLength;
    memcpy(p, wszRoot, rootLength * sizeof(WCHAR));
    p += rootLength;
    memcpy(p, kFunctionSuffix, kFunctionSuffixLength * sizeof(WCHAR));
    p += kFunctionSuffixLength;
    memcpy(p, pwszOldValue, oldSize * sizeof(WCHAR));
  }
  newStuffSZ = wideLength(pwszNew);
  // The checkpoint hook formats nothing: the wide texts go to it as they are.
  sqloDebugPrint("In sqloAddThisToPATH.6; PATH=%s\n", pwszNew);
  sqloDebugPrint("In sqloAddThisToPATH.7; newStuffSZ=%x\n", newStuffSZ);
  if (newStuffSZ > kLongestValue || !SetEnvironmentVariableW(QRN_WIDE("PATH"), pwszNew)) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_PATH_NOT_SET, &result, sizeof result);
    result = 0;
    goto finish;
  }
  sqloDebugPrint("In sqloAddThisToPATH.8; \n");

  // ---- building the class-path entry list (PATH stays changed whatever follows)
  clearWork(&g_second);
  memset(szList, 0, sizeof szList);
  rc = sqloGetClassPathEntries(szList, pszPath, sizeof szList);
  if (rc != RC_OK) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_NO_CLASS_PATH_LIST, &rc, sizeof rc);
    result = 0;
    goto finish;
  }
  // Into the second work buffer, where the new CLASSPATH is composed when it fits.
  listLength = (size_t)MultiByteToWideChar(CP_ACP, 0, szList, (int)strlen(szList), pwszSecond,
                                           ENV_WORK_BUFFER_SIZE - 1);
  noteWritten(&g_second, listLength);

  // ---- reading CLASSPATH
  clearWork(&g_first);
  oldSize = firstRead(QRN_WIDE("CLASSPATH"), &g_first, &error);
  if (error != ERROR_SUCCESS) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_CLASSPATH_UNREADABLE, &error, sizeof error);
    // Not set is no failure: the old value is then empty.
    if (error != ERROR_ENVVAR_NOT_FOUND) {
      result = 0;
      goto finish;
    }
    pszOldValueClassPath = pwszFirst;
  } else if (oldSize > ENV_WORK_BUFFER_SIZE) {
    sqloDebugPrint("In sqloAddThisToPATH.102; Realloc memory\n");
    pOldClassPath = allocateCharacters(oldSize);
    if (pOldClassPath == nullptr) {
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_OLD_CLASSPATH_NO_MEMORY, &oldSize,
                    sizeof oldSize);
      result = 0;
      goto finish;
    }
    sqloDebugPrint("LocalAlloc %x\n", pOldClassPath);
    oldSize = rereadIntoHeap(QRN_WIDE("CLASSPATH"), oldSize, pOldClassPath, &error);
    if (oldSize == 0) {
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_CLASSPATH_REREAD_FAILED, &error, sizeof error);
      result = 0;
      goto finish;
    }
    pszOldValueClassPath = pOldClassPath;
  } else {
    pszOldValueClassPath = pwszFirst;
  }

  sqloDebugPrint("In sqloAddThisToPATH.103 pszOldValueClassPath=%s\n", pszOldValueClassPath);
  // An empty list always ends here; an old value shorter than the list is never compared.
  if (listLength <= oldSize && beginsWithNoCase(pszOldValueClassPath, pwszSecond, listLength)) {
    goto finish;
  }

  // ---- writing CLASSPATH: the list directly followed by the old value
  sqloDebugPrint("In sqloAddThisToPATH.104; oldSize=%x\n", oldSize);
  newSize = (int32_t)(oldSize + listLength) + 1;
  sqloDebugPrint("In sqloAddThisToPATH.105; newSize=%x\n", newSize);
  if (newSize <= (int32_t)ENV_WORK_BUFFER_SIZE) {
    // The list already stands in the second work buffer.
    pwszNew = pwszSecond;
    noteWritten(&g_second, (size_t)newSize);
  } else {
    pNewClassPath = allocateCharacters((size_t)newSize);
    if (pNewClassPath == nullptr) {
      result = 0;
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_NEW_CLASSPATH_NO_MEMORY, &result, sizeof result);
      goto finish;
    }
    sqloDebugPrint("LocalAlloc %x\n", pNewClassPath);
    memcpy(pNewClassPath, pwszSecond, listLength * sizeof(WCHAR));
    pwszNew = pNewClassPath;
  }
  memcpy(pwszNew + listLength, pszOldValueClassPath, oldSize * sizeof(WCHAR));
  newStuffClassPathSZ = wideLength(pwszNew);
  sqloDebugPrint("In sqloAddThisToPATH.106; CLASSPATH=%s\n", pwszNew);
  sqloDebugPrint("In sqloAddThisToPATH.107; newStuffClassPathSZ=%x\n", newStuffClassPathSZ);
  if (newStuffClassPathSZ > kLongestValue ||
      !SetEnvironmentVariableW(QRN_WIDE("CLASSPATH"), pwszNew)) {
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
