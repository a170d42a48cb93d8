// The registry names the installed-copy lookup reads, below HKEY_LOCAL_MACHINE. The core's
// offer to the tools that show what it reads (qrninfo), so that they name the same key and
// value as the lookup without its internals.
#pragma once

#define COPIES_PRODUCT_KEY "SOFTWARE\\VYN\\QRN"
#define COPIES_INSTALLED_COPIES_KEY COPIES_PRODUCT_KEY "\\INSTALLEDCOPIES"
#define COPIES_PATH_VALUE "QRN Path Name"
