#!/usr/bin/env bash
# `qm520 update` gets the controller whatever the chip answers and whoever polls it: pollers
# (loops of `qm520 query`, and a C host calling qmQuery) beside an update of a chip that
# answers no command, where each poller's query holds the controller for its whole timeout.
#
#   update_turn_test.sh RUNNER QM520 LAB_HOST CASE POLLERS
#
# CASE:
#   bare      the board's EEPROM-disconnect jumper is set (a bare FX2 chip): one update
#   killed    TRIALS updates killed (SIGKILL) at a random moment, each followed by the recovery
#             update, the pollers running throughout; the chip runs whatever the killed
#             update left (the helper firmware, most often, which answers no command)
# POLLERS: how many `qm520 query` loops; one C host polls beside them.
# Every update that is not killed must exit 0 and say "Device Verified"; the EEPROM holds the
# image at the end.
set -u
trials=${UPDATE_TURN_TRIALS:-3}
if [ "${1:-}" != --inside ]; then
  runner=$1 case=$4
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  case $case in
    bare) chip=(--eeprom-disconnect) ;;
    killed) chip=() ;;
    *) echo "unknown case $case"; exit 2 ;;
  esac
  "$runner" "${chip[@]}" --firmware-version 1.3 --eeprom "$work/eeprom.bin" -- bash "$0" --inside "$work" "$@" || exit $?
  # The runner writes the EEPROM out when its program ends.
  image=$(dirname "$2")/QM520I2.iic
  cmp -s -n "$(stat -c %s "$image")" "$work/eeprom.bin" "$image" || { echo "FAIL: the EEPROM does not hold the image"; exit 1; }
  exit 0
fi

work=$2 qm520=$4 host=$5 case=$6 pollers=$7
. "$(dirname "$0")/lab.sh"

stop_pollers() {
  touch "$work/stop"
  [ ${#poller_pids[@]} -eq 0 ] || wait "${poller_pids[@]}" 2>/dev/null
}
poller_pids=()
trap stop_pollers EXIT
for ((n = 1; n <= pollers; ++n)); do
  ( while [ ! -e "$work/stop" ]; do "$qm520" query >/dev/null 2>>"$work/poller$n.err"; done ) &
  poller_pids+=($!)
done
"$host" poll "$work/stop" 1.3 >"$work/host.out" 2>"$work/host.err" &
poller_pids+=($!)
sleep 0.5  # the pollers are at it

# update NAME: one update beside the pollers; it must verify and leave the image.
update() {
  "$qm520" update >"$work/$1.out" 2>"$work/$1.err"
  local status=$?
  [ $status -eq 0 ] || fail "$1 exited $status: $(cat "$work/$1.err")"
  grep -q "Device Verified" "$work/$1.err" || fail "$1 did not verify: $(cat "$work/$1.err")"
  [ "$(tail -n 1 "$work/$1.err")" = "INFORMATION: Turn off device and unplug usb cable." ] || fail "$1: $(cat "$work/$1.err")"
  echo "$1: verified beside $pollers qm520 query loops and a C poller"
}

case $case in
  bare) update update ;;
  killed)
    for ((t = 1; t <= trials; ++t)); do
      "$qm520" update >/dev/null 2>"$work/killed$t.err" &
      victim=$!
      sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
      kill -KILL "$victim" 2>/dev/null
      wait "$victim" 2>/dev/null
      echo "trial $t: update killed after $(grep -c . "$work/killed$t.err") lines of its output"
      update "recovery$t"
    done
    ;;
esac
stop_pollers
trap - EXIT
grep -q "0 with another version$" "$work/host.out" || fail "the C poller: $(cat "$work/host.out" "$work/host.err")"
echo "update beside pollers ($case): all checks passed"
