#!/usr/bin/env bash
# Runs one cross-built Windows program under Wine: quiet (no Wine debug
# channels), headless (no display, no Mono or Gecko install prompts), in the
# prefix $WINEPREFIX, by default wine-prefix/ beside this script's caller's
# build tree (the directory above the program's that holds CMakeCache.txt).
# The first run creates the prefix; concurrent runs wait for it.
#
#   wine-run.sh PROGRAM [ARGS...]   run one program
#   wine-run.sh --init BUILD_DIR    only create BUILD_DIR's prefix (slow the first time)
set -euo pipefail

program=${1:?usage: wine-run.sh PROGRAM [ARGS...] | --init BUILD_DIR}
if [ "$program" = --init ]; then
  export WINEPREFIX=$(cd "${2:?--init needs the build tree}" && pwd)/wine-prefix
elif [ -z "${WINEPREFIX:-}" ]; then
  dir=$(cd "$(dirname "$program")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ "$dir" != / ] || { echo "wine-run: no build tree above $program" >&2; exit 2; }
  export WINEPREFIX=$dir/wine-prefix
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
[ "$program" != --init ] || exit 0
exec wine "$@"
