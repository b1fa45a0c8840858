#!/usr/bin/env bash
# Ends the wineserver of the tests' prefix and every Wine process it serves, after the last test
# that runs a Windows program: a test that failed, timed out or was killed may leave a program
# (a box waiting for a click) and with it the server, which would keep running for nobody.
# Fails when a process of the prefix is still there afterwards.
# Usage: wine_stop.sh PREFIX
set -uo pipefail
prefix=$1
[ -d "$prefix" ] || exit 0
export WINEPREFIX="$prefix" WINEDEBUG=-all
# "wineserver -k" says so and fails when no server runs: nothing to end then.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
# The prefix's processes carry it in their environment.
of_prefix() {
  local pid
  for pid in $(pgrep -f 'wineserver|\.exe' 2>/dev/null); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$prefix" && echo "$pid"
  done
}
for _ in $(seq 1 50); do
  left=$(of_prefix)
  [ -z "$left" ] && exit 0
  sleep 0.1
done
echo "still running for the prefix $prefix after wineserver -k:"
ps -o pid,args -p $(echo $left) 2>/dev/null
exit 1
