// sqloSetCopyName: a copy name that the caller already knows, and its key paths.
#include "copies/copies.h"
#include "copies/copies_internal.h"
// Last: on the host it redirects the heap calls.
#include "platform/platform.h"

extern "C" {

void sqloSetCopyName(const char *pszName) {
  // g_szCopyName holds 128 characters; a longer name has no place to go, and there is no
  // result to report it with, so it changes nothing.
  size_t length = strnlen(pszName, COPY_NAME_SIZE);
  if (length >= COPY_NAME_SIZE) return;

  // The name is copied first, and the keys derived from the copy: the caller may hand in
  // g_szCopyName itself. memmove, as the name may stand in the global; the tail is cleared
  // behind it so that a shorter name leaves nothing of a longer one.
  memmove(g_szCopyName, pszName, length);
  memset(g_szCopyName + length, 0, sizeof g_szCopyName - length);
  // The legacy copy keeps its profiles directly under the product key (exact name only).
  copiesDeriveProfileKeys(g_szCopyName, strcmp(g_szCopyName, "QRNV8") == 0);
}

}  // extern "C"
