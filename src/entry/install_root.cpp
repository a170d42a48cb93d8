// The entry's globals, in a file of their own: the installed-copy routines read and replace
// the install root, and a program that links them must not pull in DllMain with it.
#include "entry/entry.h"

extern "C" {

HMODULE g_hModule;
char g_szInstallPath[INSTALL_PATH_SIZE];

}  // extern "C"
