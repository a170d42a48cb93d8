// The package's own record of each copy it installed (HKLM\SOFTWARE\VYN\QRN\PACKAGES\<copy>),
// whose InstallDir its maintenance (repair, removal, an upgrade in place) takes as the copy's
// folder before the copy's registration. Reads only.
#pragma once

#include <string>
#include <vector>

struct PackageRecord {
  std::wstring name;        // the copy name: the key's name
  std::wstring installDir;  // as the package wrote it, with its trailing backslash
};

// "HKLM\SOFTWARE\VYN\QRN\PACKAGES", as a reg command names it.
extern const wchar_t kPackagesKey[];

std::vector<PackageRecord> readPackageRecords();

// The record of the copy of this name, or null.
const PackageRecord *packageRecordOf(const std::vector<PackageRecord> &records,
                                     const std::wstring &name);
