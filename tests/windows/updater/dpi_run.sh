#!/usr/bin/env bash
# Runs a Windows test program under Wine with the system DPI set to DPI for its run: Wine reads
# HKCU\Control Panel\Desktop LogPixels when a program starts. The value is put back to what it
# was (or removed) however the run ends. QM520_DPI tells the program what was set.
# Usage: dpi_run.sh PREFIX DPI PROGRAM [ARGS...]
set -uo pipefail
prefix=$1 dpi=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
key='HKCU\Control Panel\Desktop'
saved=$(wine reg query "$key" /v LogPixels 2>/dev/null </dev/null | tr -d '\r' | awk '$1 == "LogPixels" {print $3}')
restore() {
  if [ -n "$saved" ]; then
    wine reg add "$key" /v LogPixels /t REG_DWORD /d "$((saved))" /f >/dev/null 2>&1 </dev/null
  else
    wine reg delete "$key" /v LogPixels /f >/dev/null 2>&1 </dev/null
  fi
  wineserver -w
}
trap restore EXIT
wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 </dev/null || { echo "cannot set LogPixels"; exit 1; }
wineserver -w
QM520_DPI=$dpi bash "$here/wine_run.sh" "$prefix" "$@"
