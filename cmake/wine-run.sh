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
# On a loaded machine a Wine start now and then fails within a few milliseconds, before any
# program runs: no Windows program starts, runs and ends under Wine in under 50 ms, so a
# failure that fast is Wine's own, and the run is made once more, and said so.
for attempt in 1 2; do
  start=$(date +%s%N)
  rc=0
  /usr/lib/wine/wine64 "$@" || rc=$?
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  if [ "$rc" -eq 0 ] || [ "$elapsed_ms" -ge 50 ] || [ "$attempt" -eq 2 ]; then
    exit "$rc"
  fi
  echo "wine-run: $1 ended $rc after $elapsed_ms ms, before it could run; running it again" >&2
done
