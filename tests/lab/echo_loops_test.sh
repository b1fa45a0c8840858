#!/usr/bin/env bash
# LOOPS shell loops of short-lived `qm520 echo <own value>` at once on one emulated controller:
# every command exits 0 and prints its own value (all the commands' values differ).
#
#   echo_loops_test.sh RUNNER QM520 LOOPS CALLS      (LOOPS x CALLS at most 254)
set -u
if [ "${1:-}" != --inside ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$1" -- bash "$0" --inside "$work" "$@"
  exit $?
fi

work=$2 qm520=$4 loops=$5 calls=$6
. "$(dirname "$0")/lab.sh"
[ $((loops * calls)) -le 254 ] || fail "$loops loops of $calls commands need more distinct values than a byte has"

names=()
for ((l = 0; l < loops; ++l)); do
  echo_loop "loop$l" $((l * calls)) "$calls" &
  names+=("loop$l")
done
wait
check_loops "${names[@]}"
[ "$(cat "$work"/loop*.loop | wc -l)" -eq $((loops * calls)) ] || fail "not every command ran"
echo "$loops loops of $calls echoes at once: all checks passed"
