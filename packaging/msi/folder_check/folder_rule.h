// The rule an install folder meets before the package registers it: a full path of plain
// folder names that this machine's ANSI code page holds. The library finds its copy by
// comparing the registered folder with the one it loads from, in the ANSI code page, so a
// folder written any other way installs and is then never found.
#pragma once

#include <string_view>

namespace qrn::msi {

// Whether the text survives a round trip through the ANSI code page unchanged.
using Representable = bool (*)(std::wstring_view text);

// nullptr where the folder meets the rule, or where another launch condition has the
// message for it (empty: the default folder; a drive's root, "C:" or "C:\"); otherwise the
// fault's code, which a launch condition of the package turns into its message:
//   "slash"     a forward slash
//   "codepage"  characters the ANSI code page does not hold
//   "relative"  not from a drive (C:\...) or a share (\\server\share\...)
//   "dots"      a "." or ".." folder
//   "trailing"  a folder name ending in a dot or a space, which Windows drops
//   "name"      an empty folder name, or one with a character Windows does not allow
const char *installFolderFault(std::wstring_view folder, Representable representable);

}  // namespace qrn::msi
