#!/usr/bin/env bash
# Runs a Windows program under Wine with the build tree's own prefix.
# QRN_WINEPREFIX may name the prefix; otherwise it is <build>/wineprefix, found from the
# program's path (<build>/bin/x.exe).
set -euo pipefail
prog=$1
if [ -z "${QRN_WINEPREFIX:-}" ]; then
  QRN_WINEPREFIX=$(cd "$(dirname "$prog")/.." && pwd)/wineprefix
fi
export WINEPREFIX=$QRN_WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# No network here: never offer to download Mono or Gecko.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}
exec /usr/lib/wine/wine64 "$@"
