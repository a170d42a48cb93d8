// Finding and loading the library, and saying why that failed. Paths are wide, as the system
// gives them, so that a folder outside the ANSI code page works.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>

#include "qrninstall.h"
#include "report/folder_state.h"

extern const wchar_t kLibraryName[];       // QRNINSTALL_ZUDUVED364.dll
extern const wchar_t kTraceServiceName[];  // QRNOSSE_ZUDUVED364.dll

// The system's text for an error code, on one line, followed by "(error N)", in UTF-8. Where
// the text has an insert for the file concerned (error 193: "%1 is not a valid ..."),
// `subject` fills it.
std::string systemErrorText(DWORD error, const std::wstring &subject = std::wstring());
// The same text without the code; empty when the system has none.
std::string systemMessage(DWORD error, const std::wstring &subject = std::wstring());

// The full path of a loaded module (null: qrninfo.exe), however long; "" when it cannot be read.
std::wstring modulePathOf(HMODULE module);

// The folder that holds qrninfo.exe, without a trailing backslash.
std::wstring ownDirectory();

// The full form of a path, relative ones taken from the current folder. A path that begins
// with \\?\ is full already and is taken as it stands: the system would otherwise strip a
// trailing dot or space and name another folder.
std::wstring fullPathOf(const std::wstring &path);

// Everything before the last backslash ("" when there is none).
std::wstring directoryOf(const std::wstring &path);

// Everything after the last backslash.
std::wstring fileNameOf(const std::wstring &path);

// GetFileAttributesW of the path: INVALID_FILE_ATTRIBUTES when it cannot be queried. From
// MAX_PATH characters on, by its \\?\ form, the only form the call takes at that length (a
// path that has none, relative or with "/", names nothing then, and the last error says so).
DWORD attributesOf(const std::wstring &path);
bool isFolder(const std::wstring &path);
bool isFile(const std::wstring &path);
// Whether the folder is there, gone, or got no answer (report/folder_state.h): isFolder is
// false for all but the first, and only FOLDER_ABSENT says that nothing is there.
FolderState folderStateOf(const std::wstring &path);

// Restricts the search for DLLs that the system loads on demand to the system folder, so
// that none is ever taken from the current folder or from PATH. Called first thing.
void restrictDllSearch();

// Loads a module from exactly this full path; its imports are looked for beside it and in
// the system folder only, never in the current folder or on PATH.
HMODULE loadModuleAt(const std::wstring &path, DWORD *pError);

typedef uint32_t(QRNINSTALL_CALL *GetLevelInfoFn)(uint64_t, LevelInfo *);

// GetProcAddress, cast to the type the caller knows the export to have.
template <typename T>
T moduleExport(HMODULE module, const char *name) {
  FARPROC proc = GetProcAddress(module, name);
  // Through the generic function type: the compiler checks nothing across this cast anyway.
  return reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(proc));
}
