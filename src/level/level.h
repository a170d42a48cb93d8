// The level-information export and its constants.
#pragma once

#include "qrninstall.h"

extern "C" {

// The build identifier text; the caller must neither change nor free it.
const char *sqleGetBuildId(void);

}  // extern "C"
