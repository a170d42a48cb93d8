// The library entry and the install root it derives at process attach.
#pragma once

#include "platform/platform.h"

enum : uint32_t {
  INSTALL_PATH_SIZE = 261,  // 260 characters and the terminator
  MODULE_PATH_SIZE = 261,
};

extern "C" {

extern HMODULE g_hModule;
// The install root: the module path less its last two components. All zero at load.
extern char g_szInstallPath[INSTALL_PATH_SIZE];

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);

}  // extern "C"
