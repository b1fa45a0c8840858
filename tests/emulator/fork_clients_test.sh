#!/usr/bin/env bash
# Programs that fork after they have used the controller, under one runner: the runner must
# end with the program's own status (no abort of the emulator, no hang), and no call may get
# another call's reply.
#
#   fork_clients_test.sh RUNNER FORK_CLIENT PYTHON FORK_POOL_PY CASE
#
# CASE: "after" (a C host forks 100 children one after another once it has used the library,
# each echoes), "inherited" (a thread of the C host loops on echo while it forks 200 children
# that send requests on the device files they inherited, the parent's, possibly in the middle
# of an exchange: each must fail), "pool" (Python multiprocessing, a pool of 8 forked workers).
set -u
runner=$1 client=$2 python=$3 pool=$4 case=$5
work=$(mktemp -d)
runnerPid=
# timeout leads a process group of its own, with the runner and every process of the program.
cleanup() {
  [ -n "$runnerPid" ] && kill -KILL -- "-$runnerPid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case): $*"
  exit 1
}

case $case in
  after) command=("$client" after 100) expected="fork client: children 100 own replies, 0 failed, 0 crossed, 0 killed" ;;
  inherited) command=("$client" inherited 200) expected="fork client: children 200 own replies, 0 failed, 0 crossed, 0 killed" ;;
  pool)
    # (A sanitized library needs its runtime first in the interpreter, ahead of the runner's.)
    command=(sh -c 'LD_PRELOAD="${QMUSB_TEST_PRELOAD:+$QMUSB_TEST_PRELOAD:}$LD_PRELOAD" exec "$@"' sh "$python" "$pool" 120)
    expected="fork pool: 120 calls, 0 failed, 0 crossed; the parent's last call 9" ;;
  *) echo "unknown case $case"; exit 2 ;;
esac

# Bounded: a hang shows as a failure, and the runner with its program ends with the test.
timeout -k 5 90 "$runner" -- "${command[@]}" >"$work/out" 2>&1 &
runnerPid=$!
wait "$runnerPid"
status=$?
case $status in
  0) ;;
  124 | 137) fail "the program or the emulator hung: $(tail -5 "$work/out")" ;;
  134) fail "the emulator aborted: $(grep -v '^qmUSB' "$work/out" | tail -5)" ;;
  *) fail "exit status $status: $(grep -v '^qmUSB' "$work/out" | tail -5)" ;;
esac
grep -qxF "$expected" "$work/out" || fail "expected '$expected': $(grep -v '^qmUSB' "$work/out" | tail -5)"
grep -q "Error communicating with ioctl socket" "$work/out" && fail "a connection broke: $(tail -5 "$work/out")"
echo "fork clients ($case): passed"
