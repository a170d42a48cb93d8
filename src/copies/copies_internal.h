// Shared by the sources of the installed-copy lookup: the registry names and the key-path
// derivation that the lookup and sqloSetCopyName have in common.
#pragma once

#include <stddef.h>
#include <string.h>

#include "copies/registry_names.h"

enum : size_t {
  COPIES_KEY_WORK_SIZE = 261,  // the common beginning of both key paths
  // The key names with their terminators (33 and 17 bytes).
  COPIES_INSTALLED_COPIES_KEY_COUNT = sizeof COPIES_INSTALLED_COPIES_KEY,
  COPIES_PRODUCT_KEY_COUNT = sizeof COPIES_PRODUCT_KEY,
};

// Appends as much of pszText as fits, always leaving dst terminated. Every caller's sizes
// leave room for the whole text; the bound is there so that no input can overrun.
inline void copiesAppend(char *dst, size_t size, const char *pszText) {
  size_t used = strnlen(dst, size);
  if (used + 1 >= size) return;
  size_t room = size - 1 - used;
  size_t length = strnlen(pszText, room);
  memcpy(dst + used, pszText, length);
  dst[used + length] = '\0';
}

// Sets g_szGlobalProfileKey and g_szProfilesKey from a copy name (at most 128 characters):
// below INSTALLEDCOPIES\<name>, or, with legacyForm, directly below the product key.
void copiesDeriveProfileKeys(const char *pszCopyName, bool legacyForm);
