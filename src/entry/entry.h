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

// Unprotected: it runs before the stack guard is set, which a protected frame would
// find changed on return.
__attribute__((no_stack_protector)) BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason,
                                                        LPVOID lpReserved);

// Whether an install root names the same folder for every program that reads it: absolute
// (X: or \\server\share, either slash, and what follows), and no component but "." and
// ".." ending in a dot or a space, which the system would drop.
bool sqloIsSoundRoot(const char *pszRoot);

// Before anything protected runs at process attach: the guard from a random source.
void sqloInitStackGuard(void);
// After a successful run-time set-up: the GCC constructors, as the C run time's start-up
// code would run them.
void sqloRunConstructors(void);

}  // extern "C"
