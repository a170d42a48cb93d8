#include "doctor/package_records.h"

#include <windows.h>

#include "report/installed_copies.h"
#include "text/wide_compare.h"

const wchar_t kPackagesKey[] = L"HKLM\\SOFTWARE\\VYN\\QRN\\PACKAGES";

std::vector<PackageRecord> readPackageRecords() {
  std::vector<PackageRecord> records;
  HKEY packages = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VYN\\QRN\\PACKAGES", 0,
                    KEY_READ | KEY_WOW64_64KEY, &packages) != ERROR_SUCCESS) {
    return records;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = sizeof name / sizeof name[0];
    if (RegEnumKeyExW(packages, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(packages, name, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS) {
      continue;
    }
    PackageRecord record;
    record.name = std::wstring(name, length);
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, L"InstallDir", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, 0);
      DWORD size = (DWORD)((data.size() - 1) * sizeof(wchar_t));
      if (RegQueryValueExW(key, L"InstallDir", nullptr, &type, (BYTE *)data.data(), &size) ==
          ERROR_SUCCESS) {
        record.installDir = data.data();
      }
    }
    RegCloseKey(key);
    records.push_back(record);
  }
  RegCloseKey(packages);
  return records;
}

const PackageRecord *packageRecordOf(const std::vector<PackageRecord> &records,
                                     const std::wstring &name) {
  for (const PackageRecord &record : records) {
    if (sameText(record.name, name)) {
      return &record;
    }
  }
  return nullptr;
}
