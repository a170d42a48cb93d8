// The installed-copy lookup and the install-location queries: which registered copy of the
// product holds the install root, its name, the registry key paths of its profiles, and the
// texts that callers ask for. Internal routines; none is exported.
#pragma once

#include <stdint.h>

enum : uint32_t {
  COPY_NAME_SIZE = 129,          // 128 characters and the terminator
  PROFILE_KEY_SIZE = 288,        // a key path is at most 176 characters
  PATH_ADDITIONS_SIZE = 544,     // two install paths with their closing backslash and suffixes
  COPY_PATH_SIZE = 261,          // the root copy, the sub-key path and the path value
  COPY_SCRATCH_NAME_SIZE = 128,  // what the queries hand the lookup for the copy name
};

extern "C" {

// Not empty once a copy is known.
extern char g_szCopyName[COPY_NAME_SIZE];
// Key paths below HKEY_LOCAL_MACHINE of the copy's GLOBAL_PROFILE and PROFILES keys.
extern char g_szGlobalProfileKey[PROFILE_KEY_SIZE];
extern char g_szProfilesKey[PROFILE_KEY_SIZE];
// <install path>\BIN;<install path>\FUNCTION;, built once on first use.
extern char g_szPathAdditions[PATH_ADDITIONS_SIZE];

// Finds the first registered copy whose path holds the install root and hands out its
// name; a known copy is answered from the globals. Returns 0, RC_COPY_NOT_FOUND,
// RC_BUFFER_TOO_SMALL or RC_NAME_TOO_LONG.
uint32_t sqloFindInstalledCopy(char *pszCopyName, uint64_t capacity);

// Steps of the lookup. The first copies g_szInstallPath into a buffer of COPY_PATH_SIZE
// bytes and returns 0. The second scans the registry for the root; on a match it fills
// pszMatchedName (COPY_NAME_SIZE bytes) and replaces g_szInstallPath with the copy's
// registered path. It returns 0 or one of the scan results of result_codes.h.
uint32_t sqloCopyInstallRoot(char *pszRootCopy);
uint32_t sqloScanInstalledCopies(const char *pszRootCopy, char *pszMatchedName);

// 1 when pszPath is pszDirectory itself or lies below it, 0 otherwise; both are compared
// in their short forms where the file system gives them.
int32_t sqloPathIsWithin(const char *pszDirectory, const char *pszPath);

// Records a copy name and the key paths derived from it. A name of more than 128
// characters is refused: nothing changes.
void sqloSetCopyName(const char *pszName);

// The queries: copy a text into the caller's buffer. Each returns 0, RC_NULL_ARGUMENT,
// RC_BUFFER_TOO_SMALL or the lookup's failure, and empties the buffer on any failure but
// RC_NULL_ARGUMENT.
uint32_t sqloGetInstallPath(char *pszOut, uint64_t capacity);
uint32_t sqloGetPathAdditions(char *pszOut, uint64_t capacity);
uint32_t sqloGetGlobalProfileKeyPath(char *pszOut, uint64_t capacity);
uint32_t sqloGetProfilesKeyPath(char *pszOut, uint64_t capacity);

}  // extern "C"
