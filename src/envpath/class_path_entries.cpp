// sqloGetClassPathEntries: the list of the product's class archives and class folders
// that exist under the install root, cached for the life of the process once non-empty.
#include "envpath/envpath.h"

#include "platform/path_separator.h"
#include "platform/trace.h"
#include "result_codes.h"
// Last: on the host it redirects the heap calls.
#include "platform/platform.h"

extern "C" {

// At the start of a page: the attach writes it in every process, and the library's other
// small zero-filled data follows it there, so that one page fault serves them all. Where it
// fell, behind the work area, it straddled two pages.
alignas(4096) char g_szClassPathEntries[CLASS_PATH_ENTRIES_SIZE];

namespace {

enum : size_t {
  ROOT_PATH_SIZE = 261,  // the root copy and the working path: 260 characters and NUL
};

struct ClassPathCandidate {
  const char *pszName;  // relative to the root, exactly as it is looked up
  bool isDirectory;     // what it must be to count as present
};

// Tested in this order. The first one, when present, contributes "." rather than a path.
const ClassPathCandidate kCandidates[] = {
    {"java", true},
    {"java\\qrnjava.zip", false},
    {"java\\qrnjcc.jar", false},
    {"java\\sqlj.zip", false},
    {"bin", true},
    {"tools\\qrnXTrigger.jar", false},
    {"java\\common.jar", false},
};

// One attribute query on a short-lived copy of the path; a leading double quote is not
// part of the name the file system is asked for.
bool isPresent(const char *pszWorkingPath, bool isDirectory) {
  const char *pszQuery = pszWorkingPath[0] == '"' ? pszWorkingPath + 1 : pszWorkingPath;
  size_t size = strlen(pszQuery) + 1;
  char *pszCopy = (char *)malloc(size);
  if (pszCopy == nullptr) return false;
  memcpy(pszCopy, pszQuery, size);
  DWORD attributes = GetFileAttributesA(pszCopy);
  free(pszCopy);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return directory == isDirectory;
}

// Builds the list for the root into the cache (left empty when nothing is present).
void buildClassPathEntries(const char *pszRoot) {
  char szRootCopy[ROOT_PATH_SIZE];
  char szWorkingPath[ROOT_PATH_SIZE];
  char szBuilding[CLASS_PATH_ENTRIES_SIZE];
  memset(szRootCopy, 0, sizeof szRootCopy);
  memset(szWorkingPath, 0, sizeof szWorkingPath);
  memset(szBuilding, 0, sizeof szBuilding);

  size_t rootLength = strlen(pszRoot);
  // A trail byte 0x5C of a double-byte character does not end the root with a separator.
  bool endsWithSeparator;
  sqloFindLastSeparator(pszRoot, &endsWithSeparator);
  bool addBackslash = rootLength != 0 && !endsWithSeparator;
  size_t copyLength = rootLength + (addBackslash ? 1 : 0);
  // A candidate whose working path would not fit 260 characters is taken as absent: it
  // is neither queried nor listed, and nothing overruns.
  bool rootFits = copyLength < ROOT_PATH_SIZE;
  if (rootFits) {
    memcpy(szRootCopy, pszRoot, rootLength + 1);
    if (addBackslash) szRootCopy[rootLength] = '\\';
    memcpy(szWorkingPath, szRootCopy, copyLength);
  }

  size_t length = 0;
  for (size_t i = 0; i < sizeof kCandidates / sizeof kCandidates[0]; ++i) {
    const ClassPathCandidate &candidate = kCandidates[i];
    size_t nameLength = strlen(candidate.pszName);
    bool present = false;
    if (rootFits && copyLength + nameLength < ROOT_PATH_SIZE) {
      memcpy(szWorkingPath + copyLength, candidate.pszName, nameLength + 1);
      present = isPresent(szWorkingPath, candidate.isDirectory);
    }
    if (i == 0) {
      if (present) szBuilding[length++] = '.';
    } else if (present) {
      size_t pathLength = copyLength + nameLength;
      szBuilding[length++] = ';';
      memcpy(szBuilding + length, szWorkingPath, pathLength);
      length += pathLength;
    }
  }
  if (length != 0) szBuilding[length++] = ';';
  memcpy(g_szClassPathEntries, szBuilding, length + 1);
}

}  // namespace

uint32_t sqloGetClassPathEntries(char *pszOut, const char *pszRoot, uint64_t capacity) {
  uint32_t rc = RC_OK;
  sqloTraceEntry(PROBE_sqloGetClassPathEntries);
  if (pszOut == nullptr || pszRoot == nullptr) {
    rc = RC_NULL_ARGUMENT;
  } else {
    // The file system is asked only until a build finds something.
    if (g_szClassPathEntries[0] == '\0') buildClassPathEntries(pszRoot);
    size_t needed = strlen(g_szClassPathEntries) + 1;
    if (capacity < needed) {
      pszOut[0] = '\0';
      rc = RC_BUFFER_TOO_SMALL;
    } else {
      memcpy(pszOut, g_szClassPathEntries, needed);
    }
  }
  sqloTraceExit(PROBE_sqloGetClassPathEntries, sqloExitOfCode(rc));
  return rc;
}

}  // extern "C"
