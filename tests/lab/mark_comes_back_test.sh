#!/usr/bin/env bash
# A long-running program that met an unusable mark file, then a usable one: it must use the
# mark again, so that its exchange that does not finish is dropped by the next callers.
#
#   mark_comes_back_test.sh RUNNER QM520 LAB_HOST CASE WHEN
#
# CASE is what stands in place of the mark file at the long-running program's first call:
# symlink, directory, fifo or readonly (a 0644 file). The long-running program's next call
# times out (its reply stays in the controller). WHEN says when the thing is removed and a
# fresh `qm520 echo` makes a good mark file: "before" that call, or only "after" it (so the
# call that did not finish left no mark anywhere). Every later `qm520 echo` must print its
# own value.
set -u

if [ "${1:-}" != --inside ]; then
  runner=$1 when=$5
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # Each call that drains first reads both IN pipes before its reply: three IN transfers. The
  # long-running program's first call drains (the mark is unusable); so does the fresh
  # program's, on the new mark file it made (a new file starts set). The long-running
  # program's second call drains only while the mark is still unusable.
  case $when in
    before) faults=(--fault-after 6) ;;  # first call 3, fresh 3, then the second call's reply
    after) faults=(--fault-after 5) ;;   # first call 3, the second call's two drain reads, its reply
    *) echo "unknown moment $when"; exit 2 ;;
  esac
  "$runner" --timeout bulk-in "${faults[@]}" --fault-count 1 -- bash "$0" --inside "$work" "$@"
  exit $?
fi

work=$2 qm520=$4 host=$5 case=$6 when=$7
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

# fresh_echo: the thing in place of the mark is removed, and a fresh qm520 echo makes a good
# mark file and gets its own value.
fresh_echo() {
  rm -rf "$mark"
  reply=$("$qm520" echo "$fresh" 2>"$work/fresh.err") || fail "the fresh qm520 echo exited $?: $(cat "$work/fresh.err")"
  [ "$reply" = "$fresh" ] || fail "the fresh qm520 echo $fresh printed \"$reply\" (another caller's reply)"
  [ -f "$mark" ] || fail "the fresh qm520 made no mark file"
  [ ! -s "$work/fresh.err" ] || fail "the fresh qm520 said: $(cat "$work/fresh.err")"
}

[ "$when" = after ] || fresh_echo
touch "$work/go"
wait "$host_pid"
trap - EXIT
grep -q "^echo $timed_out: result [1-9]" "$work/host.out" \
  || fail "the long-running program's second call did not fail: $(cat "$work/host.out" "$work/host.err")"
[ "$when" != after ] || fresh_echo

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
echo "mark file that comes back after a $case, $when the call that did not finish: all checks passed"
