#!/usr/bin/env bash
# A long-running program that met an unusable mark file, then a usable one: it must use the
# mark again, so that its exchange that does not finish is dropped by the next callers.
#
#   mark_comes_back_test.sh RUNNER QM520 LAB_HOST CASE
#
# CASE is what stands in place of the mark file at the long-running program's first call:
# symlink, directory, fifo or readonly (a 0644 file). Then the thing is removed, a fresh
# `qm520 echo` makes a good mark file, and the long-running program's next call times out
# (its reply comes only after it gave up). Every later `qm520 echo` must print its own value.
set -u

if [ "${1:-}" != --inside ]; then
  runner=$1
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # The long-running program's first call (it drains both IN pipes first, the mark being
  # unusable: three IN transfers) and the fresh program's call (one) pass; the fifth IN
  # transfer, the long-running program's second call, never completes.
  "$runner" --timeout bulk-in --fault-after 4 --fault-count 1 -- bash "$0" --inside "$work" "$@"
  exit $?
fi

work=$2 qm520=$4 host=$5 case=$6
. "$(dirname "$0")/lab.sh"
mark=$(lab_mark_file)
case $case in
  symlink) echo untouched >"$work/target"; ln -s "$work/target" "$mark" ;;
  directory) mkdir "$mark" ;;
  fifo) mkfifo "$mark" ;;
  readonly) (umask 022; printf 0 >"$mark") ;;
  *) fail "unknown case $case" ;;
esac

first=$(lab_value 240) timed_out=$(lab_value 241) fresh=$(lab_value 242)
QM520_USB_TIMEOUT_MS=300 "$host" echo "$first" "@$work/go" "$timed_out" >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
trap 'touch "$work/go"; kill "$host_pid" 2>/dev/null; wait "$host_pid" 2>/dev/null' EXIT
for ((tries = 0; tries < 1000; ++tries)); do
  grep -q "^echo $first: " "$work/host.out" && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.01
done
grep -qx "echo $first: result 0, reply $first" "$work/host.out" \
  || fail "the long-running program's first call: $(cat "$work/host.out" "$work/host.err")"
grep -q '^qm520 driver: cannot use' "$work/host.err" \
  || fail "the long-running program did not say that it cannot use the mark: $(cat "$work/host.err")"

rm -rf "$mark"
reply=$("$qm520" echo "$fresh" 2>"$work/fresh.err") || fail "the fresh qm520 echo exited $?: $(cat "$work/fresh.err")"
[ "$reply" = "$fresh" ] || fail "the fresh qm520 echo $fresh printed \"$reply\""
[ -f "$mark" ] || fail "the fresh qm520 made no mark file"

touch "$work/go"
wait "$host_pid"
trap - EXIT
grep -q "^echo $timed_out: result [1-9]" "$work/host.out" \
  || fail "the long-running program's second call did not fail: $(cat "$work/host.out" "$work/host.err")"

crossed=0
for i in 1 2 3 4 5 6; do
  value=$(lab_value $((i * 31)))
  reply=$("$qm520" echo "$value" 2>>"$work/after.err")
  status=$?
  echo "qm520 echo $value: exit $status, printed \"$reply\""
  [ $status -eq 0 ] && [ "$reply" = "$value" ] || crossed=$((crossed + 1))
done
[ $crossed -eq 0 ] || fail "$crossed of 6 later commands failed or printed another caller's value: $(cat "$work/after.err")"
[ "$case" != symlink ] || [ "$(cat "$work/target")" = untouched ] || fail "the link's target was written"
echo "mark file that comes back after a $case: all checks passed"
