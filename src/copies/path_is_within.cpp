// sqloPathIsWithin: whether a path is a directory itself or lies below it, the way the
// file system names both (short forms, letter case ignored).
#include "copies/copies.h"
#include "platform/path_separator.h"
#include "platform/text_compare.h"
#include "platform/trace.h"
// Last: on the host it redirects the heap calls.
#include "platform/platform.h"

namespace {

enum : uint32_t {
  POINT_SHORT_FORMS = 101,
  POINT_COMPARED_FORMS = 103,
};

const DWORD kShortFormCapacity = 260;

// The short form of a path into a cleared buffer of kShortFormCapacity + 1 bytes; false
// when there is none. A result past the capacity is the size the form would need: the
// buffer then holds no form, which must not pass for an empty one.
bool shortFormOf(const char *pszPath, char *pszShort) {
  DWORD length = GetShortPathNameA(pszPath, pszShort, kShortFormCapacity);
  if (length == 0 || length >= kShortFormCapacity) {
    pszShort[0] = '\0';
    return false;
  }
  return true;
}

// Whether the first `length` bytes of a text end in a lead byte whose trail byte is not among
// them (a malformed C:\ then 95): in a longer text that begins with them, the next byte is
// that character's trail byte, even where it is 5C.
bool endsInLoneLeadByte(const char *pszText, size_t length) {
  size_t i = 0;
  while (i + 1 < length) i += sqloIsLeadByte((unsigned char)pszText[i]) ? 2 : 1;
  return i + 1 == length && sqloIsLeadByte((unsigned char)pszText[i]);
}

}  // namespace

extern "C" {

int32_t sqloPathIsWithin(const char *pszDirectory, const char *pszPath) {
  char szDirectoryShort[kShortFormCapacity + 1];
  char szPathShort[kShortFormCapacity + 1];
  memset(szDirectoryShort, 0, sizeof szDirectoryShort);
  memset(szPathShort, 0, sizeof szPathShort);
  sqloTraceEntry(PROBE_sqloPathIsWithin);

  // A path without a short form (not there, or no file system) is compared as given.
  const char *pszDirectoryForm =
      shortFormOf(pszDirectory, szDirectoryShort) ? szDirectoryShort : pszDirectory;
  const char *pszPathForm = shortFormOf(pszPath, szPathShort) ? szPathShort : pszPath;
  sqloTraceData2(PROBE_sqloPathIsWithin, POINT_SHORT_FORMS, szDirectoryShort,
                 strlen(szDirectoryShort), szPathShort, strlen(szPathShort));

  // D:\apps\ is compared as D:\apps, so that it holds D:\apps itself; D:\ as D:. The
  // directory is compared in place, by length, so no directory is ever cut short.
  size_t length = strlen(pszDirectoryForm);
  bool endsWithSeparator;
  sqloFindLastSeparator(pszDirectoryForm, &endsWithSeparator);
  if (endsWithSeparator) --length;
  sqloTraceData2(PROBE_sqloPathIsWithin, POINT_COMPARED_FORMS, pszDirectoryForm, length,
                 pszPathForm, strlen(pszPathForm));

  // A whole component must match: D:\apps\prod does not hold D:\apps\prod2. A path shorter
  // than the directory differs within the first length characters, so [length] is inside it.
  // Matched character by character, the path is at a character's start there too. Letters
  // fold only as single-byte characters: in code page 932, C:\ア\ (83 41) does not hold
  // C:\ヂ (83 61). After a lone lead byte at the directory's end, the path's next byte is a
  // trail byte, never a separator.
  int32_t within =
      sqloBeginsWithNoCase(pszPathForm, pszDirectoryForm, length) &&
              ((pszPathForm[length] == '\\' && !endsInLoneLeadByte(pszDirectoryForm, length)) ||
               pszPathForm[length] == '\0')
          ? 1
          : 0;
  sqloTraceExit(PROBE_sqloPathIsWithin, sqloExitOfFlag((uint32_t)within));
  return within;
}

}  // extern "C"
