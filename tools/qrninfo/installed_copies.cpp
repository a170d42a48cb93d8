#include "installed_copies.h"

#include "copies/registry_names.h"

const char kInstalledCopiesKeyText[] = "HKEY_LOCAL_MACHINE\\" COPIES_INSTALLED_COPIES_KEY;
const wchar_t kInstalledCopiesKeyWide[] = L"HKEY_LOCAL_MACHINE\\" COPIES_INSTALLED_COPIES_KEY;

namespace {

// Registry key names have at most 255 characters; in a double-byte code page each may take
// two bytes.
const DWORD kKeyNameCapacity = 256;
const DWORD kAnsiKeyNameCapacity = 2 * kKeyNameCapacity;

void readPath(HKEY copiesKey, RegisteredCopy *pCopy) {
  HKEY key;
  // By the name the library reads, as the library opens it.
  pCopy->error = RegOpenKeyExA(copiesKey, pCopy->ansiName.c_str(), 0, KEY_READ, &key);
  if (pCopy->error != ERROR_SUCCESS) return;
  pCopy->subKeyOpened = true;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &pCopy->subKeyCount, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr);
  std::vector<char> data(kLookupPathBytes + 1);
  for (;;) {
    // One byte kept back, so that a value stored without its terminator still ends.
    DWORD size = (DWORD)data.size() - 1;
    LONG rc =
        RegQueryValueExA(key, COPIES_PATH_VALUE, nullptr, nullptr, (BYTE *)data.data(), &size);
    // The call has put the size it needs into size, so the next round has room. A loop rather than
    // a single retry covers a value that grows between two calls.
    if (rc == ERROR_MORE_DATA) {
      data.assign((size_t)size + 1, '\0');
      continue;
    }
    pCopy->error = (DWORD)rc;
    if (rc == ERROR_SUCCESS) {
      data[size] = '\0';
      pCopy->pathRead = true;
      pCopy->pathBytes = size;
      pCopy->path = data.data();
      pCopy->pathText = readWidePathValue(key, &pCopy->valueType);
    }
    break;
  }
  RegCloseKey(key);
}

// The lookup uses a longer name cut to its first 128 bytes, whole characters.
std::string cutName(const std::string &name) {
  size_t i = 0;
  while (i < name.size()) {
    size_t width = IsDBCSLeadByteEx(CP_ACP, (BYTE)name[i]) && i + 1 < name.size() ? 2 : 1;
    // A two-byte character that begins at byte 127 would end at 129, past the 128 bytes, so it is
    // dropped whole and 127 bytes remain.
    if (i + width > COPY_NAME_SIZE - 1) break;
    i += width;
  }
  return name.substr(0, i);
}

bool opens(HKEY copiesKey, const std::string &name) {
  HKEY key;
  if (RegOpenKeyExA(copiesKey, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace

std::wstring readWidePathValue(HKEY key, DWORD *pType, bool *pRead) {
  std::vector<wchar_t> data(kLookupPathBytes + 1);
  for (;;) {
    DWORD size = (DWORD)((data.size() - 1) * sizeof(wchar_t));
    LONG rc =
        RegQueryValueExW(key, L"" COPIES_PATH_VALUE, nullptr, pType, (BYTE *)data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      // The division rounds an odd byte count down; the two extra elements make up for that and
      // for the terminator. 601 bytes give 302 elements, of which 602 bytes are offered to the
      // call.
      data.assign(size / sizeof(wchar_t) + 2, L'\0');
      continue;
    }
    if (pRead != nullptr) *pRead = rc == ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return std::wstring();
    size_t n = size / sizeof(wchar_t);
    data[n] = L'\0';
    return std::wstring(data.data(), wcsnlen(data.data(), n));
  }
}

InstalledCopies readInstalledCopies() {
  InstalledCopies found;
  HKEY key;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, COPIES_INSTALLED_COPIES_KEY, 0, KEY_READ, &key);
  found.error = (DWORD)rc;
  if (rc != ERROR_SUCCESS) {
    found.state = rc == ERROR_FILE_NOT_FOUND  ? COPIES_KEY_MISSING
                  : rc == ERROR_ACCESS_DENIED ? COPIES_KEY_DENIED
                                              : COPIES_KEY_UNREADABLE;
    return found;
  }
  found.state = COPIES_KEY_READ;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kKeyNameCapacity];
    // Set anew each round, since the call replaces the capacity with the length of the name it
    // returned.
    DWORD length = kKeyNameCapacity;
    rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
      if (rc != ERROR_NO_MORE_ITEMS) found.enumerationError = (DWORD)rc;
      break;
    }
    RegisteredCopy copy;
    copy.name.assign(name, length);
    // The same sub-key through the 8-bit call, as the library lists it.
    char ansiName[kAnsiKeyNameCapacity];
    DWORD ansiLength = kAnsiKeyNameCapacity;
    copy.error =
        (DWORD)RegEnumKeyExA(key, index, ansiName, &ansiLength, nullptr, nullptr, nullptr, nullptr);
    if (copy.error == ERROR_SUCCESS) {
      copy.ansiName.assign(ansiName, ansiLength);
      readPath(key, &copy);
      // A name within the limit is not cut, so it needs no second open.
      copy.nameCutUnopened =
          copy.ansiName.size() > COPY_NAME_SIZE - 1 && !opens(key, cutName(copy.ansiName));
      copy.lookupReads =
          copy.pathRead && copy.pathBytes <= kLookupPathBytes && !copy.nameCutUnopened;
    }
    found.copies.push_back(copy);
  }
  RegCloseKey(key);
  return found;
}
