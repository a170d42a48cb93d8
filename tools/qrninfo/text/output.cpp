/*
 * Formats report text and writes it to a standard handle. writeStandard picks the path by asking
 * whether the handle is a console: writeConsole converts to wide characters, writeBytes adds the
 * carriage returns. Both then loop over bounded chunks until everything is written or a call
 * fails.
 */
#include "text/output.h"

#include <stdarg.h>
#include <stdio.h>

#include <vector>

#include "text/utf8.h"

namespace {

// Consoles take a bounded amount per call; a pipe or a file takes what it can.
const DWORD kChunk = 16 * 1024;

bool writeConsole(HANDLE handle, const std::string &utf8, DWORD *pError) {
  std::wstring wide = wideFromUtf8(utf8);
  size_t done = 0;
  while (done < wide.size()) {
    DWORD chunk = wide.size() - done < kChunk ? (DWORD)(wide.size() - done) : kChunk;
    DWORD written = 0;
    // A call that succeeds but writes nothing counts as a failure too; otherwise the loop would
    // never end.
    if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) {
      *pError = GetLastError();
      return false;
    }
    done += written;
  }
  return true;
}

bool writeBytes(HANDLE handle, const std::string &utf8, DWORD *pError) {
  std::string bytes;
  bytes.reserve(utf8.size() + utf8.size() / 16);
  for (char c : utf8) {
    // The text must come with bare LF: a CR LF already in it would go out as CR CR LF.
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = bytes.size() - done < kChunk ? (DWORD)(bytes.size() - done) : kChunk;
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      *pError = GetLastError();
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

void appendf(std::string *out, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char small[512];
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  // n leaves out the terminating NUL, so 511 characters still fit in the small buffer and 512 need
  // the large one.
  if ((size_t)n < sizeof small) {
    out->append(small, (size_t)n);
    return;
  }
  std::vector<char> large((size_t)n + 1);
  // The first vsnprintf used up the argument list, so it has to be started again for the second
  // pass.
  va_start(args, format);
  vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  out->append(large.data(), (size_t)n);
}

bool writeStandard(DWORD which, const std::string &utf8, DWORD *pError) {
  *pError = ERROR_SUCCESS;
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    *pError = ERROR_INVALID_HANDLE;
    return false;
  }
  DWORD mode = 0;
  // GetConsoleMode fails for a pipe or a file, which is how the two are told from a console.
  if (GetConsoleMode(handle, &mode)) return writeConsole(handle, utf8, pError);
  return writeBytes(handle, utf8, pError);
}
