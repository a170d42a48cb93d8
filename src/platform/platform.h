// The platform calls the library makes, under their platform names.
//
// On Windows they are the real Win32 and C run-time calls. On the host they are the fake
// platform of fake/: the same names and contracts, with faults on demand. Include this
// header after every other header: on the host it redirects malloc and free to the fake.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>

// A wide text literal: UTF-16 on both sides of the seam.
#define QRN_WIDE(text) L##text

// The C run time's own set-up and tear-down for a DLL whose entry point is DllMain itself
// (mingw-w64 keeps it in its DLL start-up object).
extern "C" BOOL WINAPI _CRT_INIT(HANDLE hInstance, DWORD dwReason, LPVOID lpReserved);
#else
#include "platform/fake/fake_win32.h"

#define QRN_WIDE(text) u##text

// The library's sources call malloc and free; on the host those are the fake's.
#define malloc(size) fakeMalloc(size)
#define free(p) fakeFree(p)
#endif
