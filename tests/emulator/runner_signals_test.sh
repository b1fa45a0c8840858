#!/usr/bin/env bash
# A program under the runner blocked opening a FIFO (a HEX file nobody writes yet) ends on
# SIGTERM and SIGINT as it does without the runner: cat, fxload and cycfx2prog, each signal.
# Every case is bounded (timeout -k sends SIGKILL 5 s after the signal) and cleaned up.
#
#   runner_signals_test.sh RUNNER
set -u
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkfifo "$work/firmware.hex"

programs=("cat $work/firmware.hex")
command -v fxload >/dev/null && programs+=("fxload -t fx2lp -D /dev/bus/usb/001/002 -I $work/firmware.hex")
command -v cycfx2prog >/dev/null && programs+=("cycfx2prog prg:$work/firmware.hex")
for program in "${programs[@]}"; do
  for signal in TERM INT; do
    # The program gets the signal 1 s in; SIGKILL comes 5 s later if it ignored it.
    start=$SECONDS
    # timeout leads a process group of its own (the runner and its program are in it): whatever
    # ignored the signals goes with the group.
    # shellcheck disable=SC2086
    timeout -s "$signal" -k 5 1 "$runner" -- $program >"$work/out" 2>&1 &
    group=$!
    wait "$group"
    status=$? took=$((SECONDS - start))
    kill -KILL -- "-$group" 2>/dev/null
    if [ $status -eq 137 ] || [ $took -ge 5 ]; then
      fail "'$program' under the runner did not end on SIG$signal (status $status after ${took} s)"
    fi
  done
done
[ $failures -eq 0 ] && { echo "runner signals: ${#programs[@]} programs x 2 signals passed"; exit 0; }
exit 1
