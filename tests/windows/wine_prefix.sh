#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in, once (a stamp file marks it ready): a new
# prefix, Wine's null graphics driver so that windows and message boxes exist and block as on
# Windows without any display, and a wait until Wine has settled.
# Usage: wine_prefix.sh PREFIX
set -euo pipefail
prefix=$1
stamp="$prefix/.qm520-ready"
[ -f "$stamp" ] && exit 0
mkdir -p "$prefix"
# No Mono or Gecko: the tests need neither, and their installers would ask.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
log="$prefix.log"
if ! {
  wineboot -u &&
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
    wineserver -w
} >"$log" 2>&1 </dev/null; then
  cat "$log"
  echo "could not make the Wine prefix $prefix" >&2
  exit 1
fi
touch "$stamp"
