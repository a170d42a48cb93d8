#!/usr/bin/env bash
# Makes the Wine prefix once, and waits until Wine has written it in full, so that tests
# running in parallel afterwards never race to create it.
#
# wine-prefix-init.sh <prefix> [<locale> <locale folder>]: with a locale (ja_JP.UTF-8),
# the locale is first compiled into the folder, and the prefix is made under it. Wine takes
# its ANSI code page from the Unix locale (ja_JP gives 932), and a process started under
# another locale than the last one rewrites the prefix's regional settings: a locale gets
# a prefix of its own, so that tests under different locales never share one.
set -euo pipefail
export WINEPREFIX=$1
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
if [ $# -ge 3 ]; then
  locale=$2
  export LOCPATH=$3
  if [ ! -d "$LOCPATH/$locale" ]; then
    mkdir -p "$LOCPATH"
    # ja_JP.UTF-8: the source ja_JP in the character set UTF-8.
    localedef -i "${locale%%.*}" -f "${locale#*.}" "$LOCPATH/$locale"
  fi
  export LANG=$locale LC_ALL=$locale
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wine64 wineboot --init
fi
/usr/lib/wine/wineserver -w
test -f "$WINEPREFIX/system.reg"
