// Finding and loading the library, and saying why that failed. Paths are UTF-8 here and
// reach the system through the wide calls, so that a folder outside the ANSI code page works.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>

#include "qrninstall.h"

extern const char kLibraryName[];       // QRNINSTALL_ZUDUVED364.dll
extern const char kTraceServiceName[];  // QRNOSSE_ZUDUVED364.dll

// The system's text for an error code, on one line, followed by "(error N)". Where the text
// has an insert for the file concerned (error 193: "%1 is not a valid ..."), `subject` fills it.
std::string systemErrorText(DWORD error, const std::string &subject = std::string());
// The same text without the code; empty when the system has none.
std::string systemMessage(DWORD error, const std::string &subject = std::string());

// The full path of a loaded module (null: qrninfo.exe), however long; "" when it cannot be read.
std::string modulePathOf(HMODULE module);

// The folder that holds qrninfo.exe, without a trailing backslash.
std::string ownDirectory();

// The full form of a path, relative ones taken from the current folder.
std::string fullPathOf(const std::string &path);

// Everything before the last backslash ("" when there is none).
std::string directoryOf(const std::string &path);

// Everything after the last backslash.
std::string fileNameOf(const std::string &path);

// GetFileAttributesW of the path: INVALID_FILE_ATTRIBUTES when it cannot be queried.
DWORD attributesOf(const std::string &path);
bool isFolder(const std::string &path);
bool isFile(const std::string &path);

// Loads a module from exactly this path; its imports are looked for in its own folder first.
HMODULE loadModuleAt(const std::string &path, DWORD *pError);

typedef uint32_t(QRNINSTALL_CALL *GetLevelInfoFn)(uint64_t, LevelInfo *);

// GetProcAddress, cast to the type the caller knows the export to have.
template <typename T>
T moduleExport(HMODULE module, const char *name) {
  FARPROC proc = GetProcAddress(module, name);
  // Through the generic function type: the compiler checks nothing across this cast anyway.
  return reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(proc));
}
