// The copy name and the two profile key paths derived from it.
#include "copies/copies.h"
#include "copies/copies_internal.h"
// Last: on the host it redirects the heap calls.
#include "platform/platform.h"

extern "C" {

char g_szCopyName[COPY_NAME_SIZE];
char g_szGlobalProfileKey[PROFILE_KEY_SIZE];
char g_szProfilesKey[PROFILE_KEY_SIZE];

}  // extern "C"

void copiesDeriveProfileKeys(const char *pszCopyName, bool legacyForm) {
  char szWork[COPIES_KEY_WORK_SIZE];
  memset(szWork, 0, sizeof szWork);
  if (legacyForm) {
    strncpy(szWork, COPIES_PRODUCT_KEY, COPIES_PRODUCT_KEY_COUNT);
  } else {
    strncpy(szWork, COPIES_INSTALLED_COPIES_KEY, COPIES_INSTALLED_COPIES_KEY_COUNT);
    copiesAppend(szWork, sizeof szWork, "\\");
    copiesAppend(szWork, sizeof szWork, pszCopyName);
  }
  copiesAppend(szWork, sizeof szWork, "\\");

  // Cleared whole: a shorter key path must not leave the tail of a longer one behind.
  memset(g_szGlobalProfileKey, 0, sizeof g_szGlobalProfileKey);
  copiesAppend(g_szGlobalProfileKey, sizeof g_szGlobalProfileKey, szWork);
  copiesAppend(g_szGlobalProfileKey, sizeof g_szGlobalProfileKey, "GLOBAL_PROFILE");
  memset(g_szProfilesKey, 0, sizeof g_szProfilesKey);
  copiesAppend(g_szProfilesKey, sizeof g_szProfilesKey, szWork);
  copiesAppend(g_szProfilesKey, sizeof g_szProfilesKey, "PROFILES");
}
