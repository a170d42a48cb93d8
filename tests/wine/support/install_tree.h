// Laying out product install trees on the Wine prefix's disk for the real DLL.
#pragma once

#include <windows.h>

#include <string>

// The folder of the running test program (where the built DLLs are).
std::string testProgramDirectory();

// A fresh, empty folder C:\qrn-tests\<name> (anything left there before is removed).
std::string freshDirectory(const char *name);

bool makeDirectories(const std::string &path);
bool writeFile(const std::string &path, const char *contents);
bool removeTree(const std::string &path);

// Copies QRNINSTALL_ZUDUVED364.dll and QRNOSSE_ZUDUVED364.dll into a folder.
bool copyLibraries(const std::string &toDirectory);

// The 8.3 form that the file system gives for an existing path ("" on failure).
std::string shortPathOf(const std::string &path);

// The whole value of an environment variable, or "<not set>" (any length).
std::string environmentValue(const char *name);
