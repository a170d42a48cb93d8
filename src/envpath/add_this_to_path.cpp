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

const size_t kPathPrefixLength = kBinSuffixLength + kFunctionSuffixLength;  // beyond the roots

constexpr size_t largerOf(size_t a, size_t b) { return a > b ? a : b; }

// Room for what goes in front of an old value: the two entries in front of PATH (the root
// at most 260 characters, twice) or the class-path list (one 8-bit character gives at most
// one wide one).
const size_t kLead =
    largerOf(2 * (size_t)(INSTALL_PATH_SIZE - 1) + kPathPrefixLength, CLASS_PATH_ENTRIES_SIZE - 1);

// The work area: the work buffer of 32,766 characters (64 KB) and room for what goes in
// front of an old value. What a variable's new value puts in front of the old one is known
// before the variable is read, so the read goes to the work buffer that begins that many
// characters into the area, and a new value that fits is composed where its old value was
// read, from the start of the area: a long value is read once and never copied, one buffer
// of its size serves both variables, and a short one touches only the area's first pages.
// The area lives in the library's data, not on the stack of the thread that loads the
// library, whose size is not ours to know: the process attach is its only user, and the
// loader runs attaches one at a time.
//
// It keeps how many of its leading characters may be non-zero; every character behind
// them is zero. All are zero at load, so a clear that zeroes that many leaves the area as
// zero as clearing it whole, without touching the pages that no value reached: in a
// fresh load those would each fault in only to be zeroed.
struct WorkArea {
  // First: every attach writes it, and here it shares the page of the area's first
  // characters, which a short value needs anyway.
  size_t written;
  WCHAR wsz[kLead + ENV_WORK_BUFFER_SIZE];
};
WorkArea g_work;

void clearWork() {
  memset(g_work.wsz, 0, g_work.written * sizeof(WCHAR));
  g_work.written = 0;
}

// The area's first `characters` characters may now be non-zero.
void noteWritten(size_t characters) {
  if (characters > g_work.written) g_work.written = characters;
}

// Puts an old value that was read elsewhere (into the heap) at `at` in the area, with its
// terminator, for a new value that fits there.
void intoWorkBuffer(size_t at, const WCHAR *pwszOldValue, DWORD oldSize) {
  if (pwszOldValue == g_work.wsz + at) return;
  memcpy(g_work.wsz + at, pwszOldValue, ((size_t)oldSize + 1) * sizeof(WCHAR));
  noteWritten(at + oldSize + 1);
}

// <root>\BIN;<root>\FUNCTION; at p.
void writePathPrefix(WCHAR *p, const WCHAR *pwszRoot, size_t rootLength) {
  memcpy(p, pwszRoot, rootLength * sizeof(WCHAR));
  p += rootLength;
  memcpy(p, kBinSuffix, kBinSuffixLength * sizeof(WCHAR));
  p += kBinSuffixLength;
  memcpy(p, pwszRoot, rootLength * sizeof(WCHAR));
  p += rootLength;
  memcpy(p, kFunctionSuffix, kFunctionSuffixLength * sizeof(WCHAR));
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

// A first read into the work buffer at `at` in the area: the length of a value that fit,
// the size needed for one that did not, or 0 with *pError set. An empty value also reads
// as 0 and leaves the last error as it was, so the error is cleared first: 0 without one
// is the empty value (*pError 0).
DWORD firstRead(const WCHAR *pwszName, size_t at, DWORD *pError) {
  SetLastError(ERROR_SUCCESS);
  DWORD length = GetEnvironmentVariableW(pwszName, g_work.wsz + at, ENV_WORK_BUFFER_SIZE);
  *pError = length == 0 ? GetLastError() : ERROR_SUCCESS;
  // A value that fit is there with its terminator; of any other outcome nothing says how
  // much the platform wrote, so the whole buffer counts as written.
  const bool fit = length != 0 && length < ENV_WORK_BUFFER_SIZE;
  noteWritten(at + (fit ? (size_t)length + 1 : (size_t)ENV_WORK_BUFFER_SIZE));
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
  // The root as wide text, converted once. The install root holds at most 260 characters,
  // so no more of the argument is taken.
  WCHAR wszRoot[INSTALL_PATH_SIZE];
  // The class-path list as its routine hands it out: 8-bit, never longer than its cache.
  char szList[CLASS_PATH_ENTRIES_SIZE];
  // Taken from the local heap only for values that do not fit the work buffer.
  WCHAR *pOldPath = nullptr;
  WCHAR *pNewPath = nullptr;
  WCHAR *pOldClassPath = nullptr;
  WCHAR *pNewClassPath = nullptr;

  const WCHAR *pwszOldValue;
  const WCHAR *pszOldValueClassPath;
  WCHAR *pwszList;
  WCHAR *pwszNew;
  DWORD oldSize;
  DWORD error;
  int32_t newSize;
  size_t rootLength;
  size_t prefixLength;
  size_t listLength;
  size_t newStuffSZ;
  size_t newStuffClassPathSZ;
  uint32_t rc;

  clearWork();
  sqloDebugPrint("In sqloAddThisToPATH\n");
  sqloTraceEntry(PROBE_sqloAddThisToPATH);

  // The root as wide text, first: the length of the entries in front of PATH says where
  // its old value is read to.
  memset(wszRoot, 0, sizeof wszRoot);
  rootLength =
      (size_t)MultiByteToWideChar(CP_ACP, 0, pszPath, (int)strnlen(pszPath, INSTALL_PATH_SIZE - 1),
                                  wszRoot, INSTALL_PATH_SIZE - 1);
  prefixLength = 2 * rootLength + kPathPrefixLength;

  // ---- reading PATH
  oldSize = firstRead(QRN_WIDE("PATH"), prefixLength, &error);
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
    pwszOldValue = g_work.wsz + prefixLength;
  }

  sqloDebugPrint("In sqloAddThisToPATH.3 pszPath=%s\n", pszPath);
  // Textual prefix test: an empty root always matches, so nothing is done for it.
  if (beginsWithNoCase(pwszOldValue, wszRoot, rootLength)) goto finish;

  // ---- writing PATH
  sqloDebugPrint("In sqloAddThisToPATH.4; oldSize=%x\n", oldSize);
  newSize = (int32_t)(2 * rootLength + oldSize) + kPathOverhead;
  sqloDebugPrint("In sqloAddThisToPATH.5; newSize=%x\n", newSize);
  if (newSize <= (int32_t)ENV_WORK_BUFFER_SIZE) {
    // In place: the entries go right before the old value, whose terminator ends the new
    // one.
    intoWorkBuffer(prefixLength, pwszOldValue, oldSize);
    pwszNew = g_work.wsz;
    writePathPrefix(pwszNew, wszRoot, rootLength);
  } else {
    pNewPath = allocateCharacters((size_t)newSize);
    if (pNewPath == nullptr) {
      result = 0;
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_NEW_PATH_NO_MEMORY, &result, sizeof result);
      goto finish;
    }
    sqloDebugPrint("LocalAlloc %x\n", pNewPath);
    // Zero-filled and longer than the text: no terminator to add.
    pwszNew = pNewPath;
    writePathPrefix(pwszNew, wszRoot, rootLength);
    memcpy(pwszNew + prefixLength, pwszOldValue, oldSize * sizeof(WCHAR));
  }
  // A value holds no terminator of its own, so the lengths add up.
  newStuffSZ = prefixLength + oldSize;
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
  clearWork();
  memset(szList, 0, sizeof szList);
  rc = sqloGetClassPathEntries(szList, pszPath, sizeof szList);
  if (rc != RC_OK) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_NO_CLASS_PATH_LIST, &rc, sizeof rc);
    result = 0;
    goto finish;
  }
  // At the start of the area, where the new CLASSPATH is composed when it fits: as many
  // characters as bytes at most.
  pwszList = g_work.wsz;
  listLength =
      (size_t)MultiByteToWideChar(CP_ACP, 0, szList, (int)strlen(szList), pwszList, (int)kLead);
  noteWritten(listLength);

  // ---- reading CLASSPATH, right behind the list (the area is clear there)
  oldSize = firstRead(QRN_WIDE("CLASSPATH"), listLength, &error);
  if (error != ERROR_SUCCESS) {
    sqloTraceData(PROBE_sqloAddThisToPATH, POINT_CLASSPATH_UNREADABLE, &error, sizeof error);
    // Not set is no failure: the old value is then empty.
    if (error != ERROR_ENVVAR_NOT_FOUND) {
      result = 0;
      goto finish;
    }
    pszOldValueClassPath = g_work.wsz + listLength;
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
    pszOldValueClassPath = g_work.wsz + listLength;
  }

  sqloDebugPrint("In sqloAddThisToPATH.103 pszOldValueClassPath=%s\n", pszOldValueClassPath);
  // An empty list always ends here; an old value shorter than the list is never compared.
  if (listLength <= oldSize && beginsWithNoCase(pszOldValueClassPath, pwszList, listLength)) {
    goto finish;
  }

  // ---- writing CLASSPATH: the list directly followed by the old value
  sqloDebugPrint("In sqloAddThisToPATH.104; oldSize=%x\n", oldSize);
  newSize = (int32_t)(oldSize + listLength) + 1;
  sqloDebugPrint("In sqloAddThisToPATH.105; newSize=%x\n", newSize);
  if (newSize <= (int32_t)ENV_WORK_BUFFER_SIZE) {
    // In place: the list already stands right before the old value.
    intoWorkBuffer(listLength, pszOldValueClassPath, oldSize);
    pwszNew = pwszList;
  } else {
    pNewClassPath = allocateCharacters((size_t)newSize);
    if (pNewClassPath == nullptr) {
      result = 0;
      sqloTraceData(PROBE_sqloAddThisToPATH, POINT_NEW_CLASSPATH_NO_MEMORY, &result, sizeof result);
      goto finish;
    }
    sqloDebugPrint("LocalAlloc %x\n", pNewClassPath);
    pwszNew = pNewClassPath;
    memcpy(pwszNew, pwszList, listLength * sizeof(WCHAR));
    memcpy(pwszNew + listLength, pszOldValueClassPath, oldSize * sizeof(WCHAR));
  }
  newStuffClassPathSZ = listLength + oldSize;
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
