#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest. The program's output goes to a file that is
# printed afterwards: the wineserver that Wine starts would otherwise keep ctest's output pipe
# open and ctest would wait for it long after the program ended.
# Usage: wine_run.sh PREFIX PROGRAM [ARGS...]
set -uo pipefail
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
output=$(mktemp)
wine "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
rm -f "$output"
exit "$status"
