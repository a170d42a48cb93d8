#include "doctor/own_setup.h"

#include <stdint.h>
#include <string.h>

#include "report/copies_report.h"
#include "report/library.h"
#include "text/utf8.h"
// Last: it brings in the platform header.
#include "entry/entry.h"

namespace {

// Letter case does not count in file names.
std::wstring lowered(const std::wstring &text) {
  std::wstring out = text;
  CharLowerBuffW(&out[0], (DWORD)out.size());
  return out;
}

bool readAt(HANDLE file, uint64_t at, void *buffer, size_t size) {
  LARGE_INTEGER offset;
  offset.QuadPart = (LONGLONG)at;
  DWORD got = 0;
  return size <= 0xFFFFFFFF && SetFilePointerEx(file, offset, nullptr, FILE_BEGIN) &&
         ReadFile(file, buffer, (DWORD)size, &got, nullptr) && got == size;
}

}  // namespace

ImageState imageStateOf(const std::wstring &path, DWORD *pError, ImageFacts *pFacts) {
  *pError = ERROR_SUCCESS;
  ImageFacts facts;
  DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    facts.state = IMAGE_MISSING;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.state = IMAGE_FOLDER;
  } else {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size;
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
      *pError = GetLastError();
      facts.state = IMAGE_UNREADABLE;
    } else {
      facts = imageFactsOf((uint64_t)size.QuadPart, [&](uint64_t at, void *buffer, size_t n) {
        return readAt(file, at, buffer, n);
      });
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  if (pFacts != nullptr) *pFacts = facts;
  return facts.state;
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
  ImageFacts image;
  own.library.state = imageStateOf(modulePath, &own.library.error, &image);
  own.library.machine = image.machine;
  own.library.defect = image.defect;
  // A DLL that loads but is not the library (another program's under its name) counts as
  // not loaded: the findings say what it is.
  if (library != nullptr && GetProcAddress(library, "sqleGetLevelInfo") == nullptr) {
    own.loaded = false;
    own.library.state = IMAGE_NOT_THE_LIBRARY;
  }
  own.library.loadTried = loadTried;
  if (loadTried && library == nullptr) own.library.error = loadError;
  if (own.library.state == IMAGE_MISSING) {
    own.library.nearMisses = nearMissesOf(folder, fileNameOf(modulePath));
  }

  own.traceLibrary.path = folder + L"\\" + kTraceServiceName;
  own.traceLibrary.state = imageStateOf(own.traceLibrary.path, &own.traceLibrary.error, &image);
  own.traceLibrary.machine = image.machine;
  own.traceLibrary.defect = image.defect;
  own.traceLibrary.loadTried = traceLoadError != ERROR_SUCCESS;
  if (own.traceLibrary.loadTried) own.traceLibrary.error = traceLoadError;
  if (own.traceLibrary.state == IMAGE_MISSING) {
    own.traceLibrary.nearMisses = nearMissesOf(folder, kTraceServiceName);
  }
  // Whether a rename would put a loadable file back, read here, not by the checks.
  for (ModuleFile *file : {&own.library, &own.traceLibrary}) {
    for (const std::wstring &name : file->nearMisses) {
      DWORD ignored = ERROR_SUCCESS;
      file->nearMissStates.push_back(imageStateOf(folder + L"\\" + name, &ignored));
    }
  }

  std::string ansi;
  own.pathInCodePage = exactAnsiOf(modulePath, &ansi);
  own.ansiPathBytes = ansi.size();
  std::wstring root = installRootOfModule(modulePath);
  std::string ansiRoot;
  own.rootSound =
      root.empty() || (exactAnsiOf(root, &ansiRoot) && sqloIsSoundRoot(ansiRoot.c_str()));
  own.pathReadable =
      own.pathInCodePage && !modulePath.empty() && ansi.size() < MODULE_PATH_SIZE && own.rootSound;
  return own;
}
