/*
 * Collects facts about the library's own files without loading them; the results of load attempts
 * come in as arguments. gatherOwnSetUp drives the rest: imageStateOf reads the headers of the
 * library and of the trace library beside it, and nearMissesOf looks for renamed copies of one
 * that is missing, whose headers are then read too. Last come the tests of the module path and
 * install root in their ANSI form.
 */
#include "own_setup.h"

#include <stdint.h>
#include <string.h>

#include "copies_report.h"
#include "library.h"
#include "utf8.h"
// Last: it brings in the platform header.
#include "entry/entry.h"

namespace {

const uint16_t kMachineAmd64 = 0x8664;
const uint16_t kFileIsDll = 0x2000;

// Letter case does not count in file names.
std::wstring lowered(const std::wstring &text) {
  std::wstring out = text;
  CharLowerBuffW(&out[0], (DWORD)out.size());
  return out;
}

// Reading past the end succeeds with fewer bytes, so the count is compared as well: a truncated
// file, or an offset beyond its end, fails here.
bool readAt(HANDLE file, LONGLONG at, void *buffer, DWORD size) {
  LARGE_INTEGER offset;
  offset.QuadPart = at;
  DWORD got = 0;
  return SetFilePointerEx(file, offset, nullptr, FILE_BEGIN) &&
         ReadFile(file, buffer, size, &got, nullptr) && got == size;
}

}  // namespace

// A folder, or a path whose attributes cannot be queried, counts as missing and leaves *pError at
// success. A file that another process has open for writing is IMAGE_UNREADABLE, since the share
// mode admits no writers.
ImageState imageStateOf(const std::wstring &path, DWORD *pError) {
  *pError = ERROR_SUCCESS;
  DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return IMAGE_MISSING;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *pError = GetLastError();
    return IMAGE_UNREADABLE;
  }
  ImageState state = IMAGE_NOT_A_MODULE;
  LARGE_INTEGER size;
  uint8_t dos[64];
  uint32_t peOffset = 0;
  uint8_t pe[24];
  if (!GetFileSizeEx(file, &size)) {
    *pError = GetLastError();
    state = IMAGE_UNREADABLE;
  } else if (size.QuadPart == 0) {
    state = IMAGE_EMPTY;
  } else if (readAt(file, 0, dos, sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
    memcpy(&peOffset, dos + 60, sizeof peOffset);
    // The signature, then the file header: machine at 4, characteristics at 22.
    if (readAt(file, peOffset, pe, sizeof pe) && memcmp(pe, "PE\0\0", 4) == 0) {
      // Low byte first: 0x64 0x86 gives 0x8664. The machine is tested before the DLL bit, so a
      // 32-bit program is IMAGE_OTHER_MACHINE, not IMAGE_NOT_A_DLL.
      uint16_t machine = (uint16_t)(pe[4] | pe[5] << 8);
      uint16_t characteristics = (uint16_t)(pe[22] | pe[23] << 8);
      state = machine != kMachineAmd64              ? IMAGE_OTHER_MACHINE
              : (characteristics & kFileIsDll) == 0 ? IMAGE_NOT_A_DLL
                                                    : IMAGE_LOADABLE;
    }
  }
  CloseHandle(file);
  return state;
}

std::vector<std::wstring> nearMissesOf(const std::wstring &folder, const std::wstring &name) {
  // The stem before ".dll": a renamed copy keeps it, whatever it puts around it.
  std::wstring stem = lowered(name.substr(0, name.rfind(L'.')));
  std::wstring wanted = lowered(name);
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    // In a do-while, continue goes to the condition, so FindNextFileW still moves on.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    std::wstring candidate = data.cFileName;
    std::wstring low = lowered(candidate);
    if (low != wanted && low.find(stem) != std::wstring::npos) found.push_back(candidate);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return found;
}

bool isDriveRoot(const std::wstring &root) {
  return root.size() == 2 && root[1] == L':' &&
         ((root[0] >= L'A' && root[0] <= L'Z') || (root[0] >= L'a' && root[0] <= L'z'));
}

OwnSetUp gatherOwnSetUp(const std::wstring &modulePath, HMODULE library, bool loadTried,
                        DWORD loadError, DWORD traceLoadError) {
  OwnSetUp own;
  own.gathered = true;
  own.loaded = library != nullptr;
  own.modulePath = modulePath;
  std::wstring folder = directoryOf(modulePath);

  own.library.path = modulePath;
  own.library.state = imageStateOf(modulePath, &own.library.error);
  own.library.loadTried = loadTried;
  if (loadTried && library == nullptr) own.library.error = loadError;
  if (own.library.state == IMAGE_MISSING) {
    own.library.nearMisses = nearMissesOf(folder, fileNameOf(modulePath));
  }

  own.traceLibrary.path = folder + L"\\" + kTraceServiceName;
  own.traceLibrary.state = imageStateOf(own.traceLibrary.path, &own.traceLibrary.error);
  // Only a failed load shows as an error code, so this is false both for a trace library that
  // loaded and for one never tried.
  own.traceLibrary.loadTried = traceLoadError != ERROR_SUCCESS;
  if (own.traceLibrary.loadTried) own.traceLibrary.error = traceLoadError;
  if (own.traceLibrary.state == IMAGE_MISSING) {
    own.traceLibrary.nearMisses = nearMissesOf(folder, kTraceServiceName);
  }
  // Whether a rename would put a loadable file back, read here, not by the checks.
  for (ModuleFile *file : {&own.library, &own.traceLibrary}) {
    for (const std::wstring &name : file->nearMisses) {
      DWORD ignored = ERROR_SUCCESS;
      // One push per name keeps nearMissStates[i] matched to nearMisses[i].
      file->nearMissStates.push_back(imageStateOf(folder + L"\\" + name, &ignored));
    }
  }

  std::string ansi;
  own.pathInCodePage = exactAnsiOf(modulePath, &ansi);
  own.ansiPathBytes = ansi.size();
  std::wstring root = installRootOfModule(modulePath);
  std::string ansiRoot;
  // No root counts as sound. The && keeps sqloIsSoundRoot from being called when exactAnsiOf
  // returns false.
  own.rootSound =
      root.empty() || (exactAnsiOf(root, &ansiRoot) && sqloIsSoundRoot(ansiRoot.c_str()));
  // size() leaves out the terminating zero, so the comparison is strict. rootSound must be set
  // before this.
  own.pathReadable =
      own.pathInCodePage && !modulePath.empty() && ansi.size() < MODULE_PATH_SIZE && own.rootSound;
  return own;
}
