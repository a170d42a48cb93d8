// sqloIsSoundRoot: whether an install root names the folder it was cut from for every
// program that reads it from PATH or CLASSPATH.
#include "entry/entry.h"

#include "platform/path_separator.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The bytes of the character at pszText[i]: two for a double-byte character.
size_t widthAt(const char *pszText, size_t i) {
  return sqloIsLeadByte((unsigned char)pszText[i]) && pszText[i + 1] != '\0' ? 2 : 1;
}

// Where the prefix of an absolute root ends: behind X: or behind \\server\share (either
// slash), or 0 when the text has neither form. \\?\ and \\.\ name device paths, not a
// server, and are no such form either.
size_t absolutePrefix(const char *pszRoot) {
  if (isAsciiLetter(pszRoot[0]) && pszRoot[1] == ':') {
    return pszRoot[2] == '\0' || isSeparator(pszRoot[2]) ? 2 : 0;
  }
  if (!isSeparator(pszRoot[0]) || !isSeparator(pszRoot[1])) return 0;
  size_t i = 2;
  size_t components = 0;
  while (components < 2) {
    size_t start = i;
    while (pszRoot[i] != '\0' && !isSeparator(pszRoot[i])) i += widthAt(pszRoot, i);
    if (i == start) return 0;  // no server, or no share
    if (components == 0 && i == start + 1 && (pszRoot[start] == '?' || pszRoot[start] == '.')) {
      return 0;
    }
    ++components;
    if (components < 2) {
      if (pszRoot[i] == '\0') return 0;
      ++i;  // the separator between server and share
    }
  }
  return i;
}

}  // namespace

extern "C" {

bool sqloIsSoundRoot(const char *pszRoot) {
  if (absolutePrefix(pszRoot) == 0) return false;
  // Every component behind the drive, and the server and share themselves: the system
  // drops a closing dot or space from a name, so C:\q4.\BIN is read as C:\q4\BIN. "." and
  // ".." are steps, which every reader takes alike.
  size_t i = 2;
  while (pszRoot[i] != '\0') {
    while (isSeparator(pszRoot[i])) ++i;
    size_t start = i;
    char last = '\0';
    while (pszRoot[i] != '\0' && !isSeparator(pszRoot[i])) {
      size_t width = widthAt(pszRoot, i);
      // A trail byte is never a dot or a space: only a single-byte character counts.
      last = width == 1 ? pszRoot[i] : 'x';
      i += width;
    }
    size_t length = i - start;
    bool step = (length == 1 && pszRoot[start] == '.') ||
                (length == 2 && pszRoot[start] == '.' && pszRoot[start + 1] == '.');
    if (length > 0 && !step && (last == '.' || last == ' ')) return false;
  }
  return true;
}

}  // extern "C"
