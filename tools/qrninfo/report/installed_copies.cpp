#include "report/installed_copies.h"

#include "copies/registry_names.h"
#include "text/utf8.h"
#include "text/wide_compare.h"

const char kInstalledCopiesKeyText[] = "HKEY_LOCAL_MACHINE\\" COPIES_INSTALLED_COPIES_KEY;
const wchar_t kInstalledCopiesKeyWide[] = L"HKEY_LOCAL_MACHINE\\" COPIES_INSTALLED_COPIES_KEY;

namespace {

// Registry key names have at most 255 characters; in a double-byte code page each may take
// two bytes.
const DWORD kKeyNameCapacity = 256;

void takeValue(const PathValue &value, RegisteredCopy *pCopy) {
  pCopy->pathRead = value.read;
  pCopy->valueType = value.type;
  pCopy->pathBytes = value.bytes;
  pCopy->path = value.ansi;
  pCopy->pathText = value.text;
}

void readPath(HKEY copiesKey, RegisteredCopy *pCopy) {
  HKEY key;
  // By the name the library reads, as the library opens it.
  pCopy->error = RegOpenKeyExA(copiesKey, pCopy->ansiName.c_str(), 0, KEY_READ, &key);
  if (pCopy->error != ERROR_SUCCESS && !pCopy->nameInCodePage &&
      RegOpenKeyExW(copiesKey, pCopy->name.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    takeValue(readPathValue(key), pCopy);
    pCopy->readByWideName = pCopy->pathRead;
    RegCloseKey(key);
    return;
  }
  if (pCopy->error != ERROR_SUCCESS) return;
  pCopy->subKeyOpened = true;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &pCopy->subKeyCount, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr);
  PathValue value = readPathValue(key);
  pCopy->error = value.error;
  takeValue(value, pCopy);
  RegCloseKey(key);
}

// The lookup uses a longer name cut to its first 128 bytes, whole characters.
std::string cutName(const std::string &name) {
  size_t i = 0;
  while (i < name.size()) {
    size_t width = IsDBCSLeadByteEx(CP_ACP, (BYTE)name[i]) && i + 1 < name.size() ? 2 : 1;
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

bool isTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::wstring valueTypeName(DWORD type) {
  switch (type) {
    case REG_NONE:
      return L"REG_NONE";
    case REG_SZ:
      return L"REG_SZ";
    case REG_EXPAND_SZ:
      return L"REG_EXPAND_SZ";
    case REG_BINARY:
      return L"REG_BINARY";
    case REG_DWORD:
      return L"REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
      return L"REG_DWORD_BIG_ENDIAN";
    case REG_LINK:
      return L"REG_LINK";
    case REG_MULTI_SZ:
      return L"REG_MULTI_SZ";
    case REG_QWORD:
      return L"REG_QWORD";
    default:
      return L"type " + std::to_wstring(type);
  }
}

PathValue readPathValue(HKEY key) {
  PathValue value;
  std::vector<char> data(kLookupPathBytes + 1);
  for (;;) {
    // One byte kept back, so that a value stored without its terminator still ends.
    DWORD size = (DWORD)data.size() - 1;
    LONG rc =
        RegQueryValueExA(key, COPIES_PATH_VALUE, nullptr, &value.type, (BYTE *)data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      data.assign((size_t)size + 1, '\0');
      continue;
    }
    value.error = (DWORD)rc;
    if (rc != ERROR_SUCCESS) return value;
    data[size] = '\0';
    value.read = true;
    value.bytes = size;
    value.ansi = data.data();
    break;
  }
  // Bytes of another type are text only as the lookup takes them; the wide call would read
  // them as UTF-16 and show characters that no one stored.
  value.text = isTextType(value.type) ? readWidePathValue(key, nullptr) : wideFromAnsi(value.ansi);
  return value;
}

namespace {

// What tells whether INSTALLEDCOPIES changed, as the library's own scan tells it: adding or
// removing a sub-key changes its count or the key's last-write time, or both.
struct KeyState {
  bool read = false;
  DWORD subKeys = 0;
  FILETIME lastWrite = {0, 0};
};

KeyState keyStateOf(HKEY key) {
  KeyState state;
  state.read =
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &state.subKeys, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &state.lastWrite) == ERROR_SUCCESS;
  return state;
}

bool sameState(const KeyState &a, const KeyState &b) {
  return a.read && b.read && a.subKeys == b.subKeys &&
         a.lastWrite.dwLowDateTime == b.lastWrite.dwLowDateTime &&
         a.lastWrite.dwHighDateTime == b.lastWrite.dwHighDateTime;
}

// The 8-bit form of a name as the library's 8-bit listing converts it: where the code page
// has no character, its default ("?") or a best fit.
std::string listedAnsiName(const std::wstring &name) {
  int bytes =
      WideCharToMultiByte(CP_ACP, 0, name.data(), (int)name.size(), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string ansi((size_t)bytes, '\0');
  WideCharToMultiByte(CP_ACP, 0, name.data(), (int)name.size(), &ansi[0], bytes, nullptr, nullptr);
  return ansi;
}

// One listing of the sub-keys, each read whole before the next is listed.
void listCopies(HKEY key, InstalledCopies *pFound) {
  pFound->copies.clear();
  pFound->enumerationError = ERROR_SUCCESS;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kKeyNameCapacity];
    DWORD length = kKeyNameCapacity;
    LONG rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
      if (rc != ERROR_NO_MORE_ITEMS) pFound->enumerationError = (DWORD)rc;
      break;
    }
    RegisteredCopy copy;
    copy.name.assign(name, length);
    // The name the 8-bit listing gives, made from this same listing's wide name: a second
    // listing by index could give another sub-key's name where one was added or removed.
    copy.ansiName = listedAnsiName(copy.name);
    copy.nameInCodePage = sameText(wideFromAnsi(copy.ansiName), copy.name);
    copy.lookupName = cutName(copy.ansiName);
    readPath(key, &copy);
    copy.nameCutUnopened =
        copy.ansiName.size() > COPY_NAME_SIZE - 1 && !opens(key, copy.lookupName);
    copy.lookupReads = copy.subKeyOpened && copy.pathRead && copy.pathBytes <= kLookupPathBytes &&
                       !copy.nameCutUnopened;
    pFound->copies.push_back(copy);
  }
}

}  // namespace

InstalledCopies readInstalledCopies(const std::function<void()> &during) {
  InstalledCopies found;
  HKEY key;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, COPIES_INSTALLED_COPIES_KEY, 0, KEY_READ, &key);
  found.error = (DWORD)rc;
  if (rc != ERROR_SUCCESS) {
    found.state = rc == ERROR_FILE_NOT_FOUND  ? COPIES_KEY_MISSING
                  : rc == ERROR_ACCESS_DENIED ? COPIES_KEY_DENIED
                                              : COPIES_KEY_UNREADABLE;
    if (during) during();
    return found;
  }
  found.state = COPIES_KEY_READ;
  found.changing = true;
  while (found.changing && found.readings < kReadings) {
    ++found.readings;
    KeyState before = keyStateOf(key);
    listCopies(key, &found);
    if (during) during();
    found.changing = !sameState(before, keyStateOf(key));
  }
  RegCloseKey(key);
  // The forms the containment test compares, once for each registration; no text of
  // MAX_PATH or more is handed to the short-form call (the lookup reads none that long).
  for (RegisteredCopy &copy : found.copies) {
    if (!copy.pathRead || copy.path.size() >= MAX_PATH) continue;
    copy.formKnown = true;
    copy.form = libraryFormOf(copy.path);
  }
  return found;
}

std::string libraryFormOf(const std::string &ansiPath) {
  if (ansiPath.empty() || ansiPath.size() >= MAX_PATH) return ansiPath;
  char shortForm[MAX_PATH + 1] = {0};
  DWORD n = GetShortPathNameA(ansiPath.c_str(), shortForm, MAX_PATH);
  return n == 0 || n >= MAX_PATH ? ansiPath : std::string(shortForm, n);
}
