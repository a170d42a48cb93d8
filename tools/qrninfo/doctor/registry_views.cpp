/*
 * Lists the registrations found in two registry places by walking a fixed table of views and
 * reading each sub-key in one pass. From the stored path it derives a corrected folder, whether
 * that exists, and the form for the containment test, so that what uses the list need not open the
 * registry again. A view whose key cannot be opened adds nothing.
 */
#include "doctor/registry_views.h"

#include "report/installed_copies.h"
#include "report/library.h"
#include "text/utf8.h"
// The key names the library uses.
#include "copies/registry_names.h"

namespace {

struct View {
  HKEY root;
  REGSAM flags;
  const wchar_t *shown;  // the key as a person types it to reg.exe
  const wchar_t *full;   // the same with the root key's full name
};

// The 32-bit view of HKLM holds what 32-bit programs and installers write under SOFTWARE.
const View kViews[] = {
    {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"HKLM\\SOFTWARE\\WOW6432Node\\VYN\\QRN\\INSTALLEDCOPIES",
     L"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VYN\\QRN\\INSTALLEDCOPIES"},
    {HKEY_CURRENT_USER, 0,
     L"HKCU\\"
     L"" COPIES_INSTALLED_COPIES_KEY,
     L"HKEY_CURRENT_USER\\"
     L"" COPIES_INSTALLED_COPIES_KEY},
};

// A registry key name has at most 255 characters, so this leaves room for the terminating zero.
const DWORD kKeyNameCapacity = 256;

void readView(const View &view, std::vector<UnreadRegistration> *pFound) {
  HKEY copies;
  if (RegOpenKeyExW(view.root, L"" COPIES_INSTALLED_COPIES_KEY, 0, KEY_READ | view.flags,
                    &copies) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[kKeyNameCapacity];
    // Set again on each turn: the call takes the buffer's size here and overwrites it with the
    // name's length.
    DWORD length = kKeyNameCapacity;
    if (RegEnumKeyExW(copies, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    UnreadRegistration found;
    found.name.assign(name, length);
    found.key = std::wstring(view.shown) + L"\\" + found.name;
    found.fullKey = std::wstring(view.full) + L"\\" + found.name;
    HKEY copy;
    // A sub-key that cannot be opened is still listed, by its name and keys, with pathRead left
    // false.
    if (RegOpenKeyExW(copies, found.name.c_str(), 0, KEY_READ | view.flags, &copy) ==
        ERROR_SUCCESS) {
      PathValue value = readPathValue(copy);
      found.pathRead = value.read;
      found.path = value.text;
      found.valueType = value.type;
      found.pathExists = found.pathRead && isFolder(found.path);
      if (found.pathRead) {
        found.spelling = spellingOf(found.path, found.valueType);
        // pathExists speaks of the path as stored, folderExists of the corrected one. "D:\QRN\"
        // becomes "D:\QRN", but "D:\" keeps its backslash, because "D:" alone means the current
        // folder of that drive.
        found.folder = found.spelling.misspelt ? found.spelling.corrected : found.path;
        while (found.folder.size() > 3 && found.folder.back() == L'\\') found.folder.pop_back();
        found.folderExists = isFolder(found.folder);
        std::string ansi;
        found.formKnown = exactAnsiOf(found.folder, &ansi) && ansi.size() < MAX_PATH;
        if (found.formKnown) found.form = libraryFormOf(ansi);
      }
      RegCloseKey(copy);
    }
    pFound->push_back(found);
  }
  RegCloseKey(copies);
}

}  // namespace

std::vector<UnreadRegistration> readUnreadRegistrations() {
  std::vector<UnreadRegistration> found;
  for (const View &view : kViews) readView(view, &found);
  return found;
}
