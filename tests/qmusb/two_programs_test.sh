#!/usr/bin/env bash
# Two host programs of eight threads each echo their own values at once on one emulated
# controller: every call must succeed with its own value back, and both must end.
set -u
runner=$1 host=$2 calls=${3:-150}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$runner" -- sh -c '"$1" 0 8 "$3" & a=$!; "$1" 1 8 "$3" & b=$!; wait $a; ra=$?; wait $b; rb=$?; exit $((ra | rb))' \
  sh "$host" unused "$calls" >"$out" 2>&1
status=$?
cat "$out"
[ $status -eq 0 ] || { echo "FAIL: a program failed or got another's reply"; exit 1; }
[ "$(grep -c 'calls, 0 failed, 0 with another' "$out")" -eq 2 ] || { echo "FAIL: both programs must report"; exit 1; }
echo "two programs: all checks passed"
