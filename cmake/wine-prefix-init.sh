#!/usr/bin/env bash
# Makes the Wine prefix once, and waits until Wine has written it in full, so that tests
# running in parallel afterwards never race to create it.
set -euo pipefail
export WINEPREFIX=$1
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wine64 wineboot --init
fi
/usr/lib/wine/wineserver -w
test -f "$WINEPREFIX/system.reg"
