// The report is composed whole in UTF-8, then written at once: to a console as wide
// characters, which shows every character whatever the console's code page, and to a file or
// a pipe as the UTF-8 bytes with CR LF line ends.
#pragma once

#include <windows.h>

#include <string>

// printf at the end of a text.
void appendf(std::string *out, const char *format, ...)
    __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)));

// Writes all of the text to the standard handle (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE).
// false when any of it could not be written, the system's error in *pError.
bool writeStandard(DWORD which, const std::string &utf8, DWORD *pError);
