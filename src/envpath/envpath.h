// The load-time environment update: PATH and CLASSPATH of the loading process.
#pragma once

#include <stdint.h>

enum : uint32_t {
  // One constant for the work buffer, the first read of each variable and the
  // class-path list: values longer than this go to the local heap.
  ENV_WORK_BUFFER_SIZE = 32766,
  CLASS_PATH_ENTRIES_SIZE = 2350,  // room for every candidate at its greatest length
};

extern "C" {

// The class-path entry list, once built non-empty; empty means not yet learned.
extern char g_szClassPathEntries[CLASS_PATH_ENTRIES_SIZE];

// Puts <root>\BIN;<root>\FUNCTION; in front of PATH and the class-path list in front of
// CLASSPATH, unless PATH already begins with the root. Returns 1 on success, 0 on failure.
uint8_t sqloAddThisToPATH(const char *pszPath);

// Hands out the class-path entry list for the root (see class_path_entries.cpp).
uint32_t sqloGetClassPathEntries(char *pszOut, const char *pszRoot, uint64_t capacity);

// Checkpoint hook of sqloAddThisToPATH: takes a printf-style format and its values, and
// does nothing.
void sqloDebugPrint(const char *pszFormat, ...);

}  // extern "C"
