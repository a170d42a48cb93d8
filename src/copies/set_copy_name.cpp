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

  // The legacy copy keeps its profiles directly under the product key (exact name only).
  copiesDeriveProfileKeys(pszName, strcmp(pszName, "QRNV8") == 0);
  // Cleared whole: a shorter name must not leave the tail of a longer one behind.
  memset(g_szCopyName, 0, sizeof g_szCopyName);
  memcpy(g_szCopyName, pszName, length);
}

}  // extern "C"
