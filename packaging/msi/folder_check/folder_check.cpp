// The package's one custom action: reads INSTALLDIR as given and sets QRNINSTALLDIRFAULT
// to the code of what is wrong with it (folder_rule.h), or clears it. It decides nothing
// itself: the package's launch conditions refuse the install, each with its message, so
// that the reasons stay in the package's tables where a site reads them.
#include <windows.h>
// msiquery.h needs windows.h before it.
#include <msiquery.h>

#include <string>

#include "folder_rule.h"

namespace {

bool inAnsiCodePage(std::wstring_view text) {
  if (text.empty()) {
    return true;
  }
  int length = static_cast<int>(text.size());
  BOOL defaulted = FALSE;
  int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0,
                                  nullptr, &defaulted);
  if (bytes <= 0 || defaulted) {
    return false;
  }
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, narrow.data(), bytes,
                      nullptr, &defaulted);
  int back = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), bytes, nullptr, 0);
  if (defaulted || back != length) {
    return false;
  }
  std::wstring wide(static_cast<size_t>(back), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), bytes, wide.data(), back);
  return wide == text;
}

}  // namespace

extern "C" UINT __stdcall QrnCheckInstallDir(MSIHANDLE install) {
  DWORD size = 0;
  wchar_t none[1] = {L'\0'};
  UINT rc = MsiGetPropertyW(install, L"INSTALLDIR", none, &size);
  std::wstring folder;
  if (rc == ERROR_MORE_DATA) {
    folder.resize(size + 1);
    size += 1;
    rc = MsiGetPropertyW(install, L"INSTALLDIR", folder.data(), &size);
    folder.resize(size);
  }
  if (rc != ERROR_SUCCESS) {
    return ERROR_INSTALL_FAILURE;
  }
  const char *fault = qrn::msi::installFolderFault(folder, inAnsiCodePage);
  return MsiSetPropertyA(install, "QRNINSTALLDIRFAULT", fault ? fault : "") == ERROR_SUCCESS
             ? ERROR_SUCCESS
             : ERROR_INSTALL_FAILURE;
}
