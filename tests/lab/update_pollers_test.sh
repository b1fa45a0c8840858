#!/usr/bin/env bash
# `qm520 update` beside pollers that keep asking the controller for its version: the update
# holds the controller through its passes, exits 0 and leaves the image in the EEPROM; a
# poller's command either fails (exit 1, nothing on stdout: it met the held controller or,
# afterwards, the helper firmware) or prints the version the controller runs, never anything
# else.
#
#   update_pollers_test.sh RUNNER QM520 LAB_HOST IMAGE POLLER...
#
# IMAGE: "shipped" (the QM520I2.iic beside qm520, as `qm520 update` takes it) or a size in
# bytes (an image qm520-emu --write-image makes, for a longer update). POLLER: "cli" (a loop of `qm520 query`) or "c"
# (a C host calling qmQuery in a loop).
set -u
version=1.3  # the emulated controller's; the shipped image would bring 1.2 after a power cycle
if [ "${1:-}" != --inside ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$1" --firmware-version $version --eeprom "$work/eeprom.bin" -- bash "$0" --inside "$work" "$@"
  status=$?
  [ $status -eq 0 ] || exit $status
  image=$(cat "$work/image.path")
  size=$(stat -c %s "$image")
  cmp -s -n "$size" "$work/eeprom.bin" "$image" || { echo "FAIL: the EEPROM does not hold the image"; exit 1; }
  echo "update beside ${*:5}: all checks passed"
  exit 0
fi

work=$2 runner=$3 qm520=$4 host=$5 image=$6
shift 6
. "$(dirname "$0")/lab.sh"
# The update and the pollers have the same (the tests' short) timeout: a poller that met the
# helper firmware between two passes would keep the controller for all of it, and the update's
# next pass would find it busy.
update=("$qm520" update)
if [ "$image" = shipped ]; then
  image=$(dirname "$qm520")/QM520I2.iic
else
  "$runner" --write-image "$work/image.iic" --image-size "$image" --firmware-version 1.4 || exit 1
  image=$work/image.iic
  update+=(--image "$image")
fi
echo "$image" >"$work/image.path"

# A cli poller logs one line per command: its exit status, then its stdout's lines joined by |.
cli_poller() {
  local log=$1 out status
  while [ ! -e "$work/stop" ]; do
    out=$("$qm520" query 2>>"$log.err")
    status=$?
    printf '%s\t%s\n' "$status" "${out//$'\n'/|}" >>"$log"
  done
}

pids=() logs=()
# However this script ends (a failed check exits at once), the pollers end with it: the stop
# file first, then whichever of this shell's jobs still runs, so that none is left polling once
# the work folder is gone.
end_pollers() {
  touch "$work/stop" 2>/dev/null
  kill $(jobs -p) 2>/dev/null
  wait 2>/dev/null
}
trap end_pollers EXIT
n=0
for kind in "$@"; do
  n=$((n + 1))
  case $kind in
    cli) cli_poller "$work/poller$n" & ;;
    c) "$host" poll "$work/stop" $version >"$work/poller$n" 2>"$work/poller$n.err" & ;;
    *) fail "unknown poller $kind" ;;
  esac
  pids+=($!) logs+=("$kind:$work/poller$n")
done

# Attempts so far: a cli poller's lines; the C host's go to qmQuery, seen in its own count.
attempts() { [ -e "$1" ] && wc -l <"$1" || echo 0; }
# Every cli poller has had a command answered before the update starts.
for entry in "${logs[@]}"; do
  [ "${entry%%:*}" = cli ] || continue
  log=${entry#*:}
  for ((tries = 0; tries < 1000; ++tries)); do
    grep -q "^0"$'\t' "$log" 2>/dev/null && break
    sleep 0.01
  done
  grep -q "^0"$'\t' "$log" || fail "a poller had no answer before the update: $(cat "$log" "$log.err" 2>/dev/null)"
done
sleep 0.2  # the C host polls too by now

"${update[@]}" >"$work/update.out" 2>"$work/update.err"
status=$?
[ $status -eq 0 ] || fail "the update exited $status: $(cat "$work/update.err")"
[ "$(tail -n 1 "$work/update.err")" = "INFORMATION: Turn off device and unplug usb cable." ] \
  || fail "the update: $(cat "$work/update.err")"

# The cli pollers went on through the update: each ends one more command after it.
for entry in "${logs[@]}"; do
  [ "${entry%%:*}" = cli ] || continue
  log=${entry#*:}
  after=$(($(attempts "$log") + 1))
  for ((tries = 0; tries < 1000 && $(attempts "$log") < after; ++tries)); do sleep 0.01; done
done
touch "$work/stop"
n=0
for pid in "${pids[@]}"; do
  wait "$pid"
  status=$?
  entry=${logs[$n]}
  n=$((n + 1))
  log=${entry#*:}
  case ${entry%%:*} in
    cli)
      bad=$(awk -F '\t' -v v="$version" '
        $1 == 1 && $2 == "" { next }
        $1 == 0 && $2 ~ ("^Firmware Version: " v "[|]Information block: ") { next }
        { print }' "$log")
      [ -z "$bad" ] || fail "qm520 query beside the update (status, stdout):
$bad"
      echo "poller $n (qm520 query): $(grep -c '^0' "$log") answered, $(grep -c '^1' "$log") failed" \
        "($(grep -c "Error code = 170" "$log.err") of them as busy)"
      ;;
    c)
      [ $status -eq 0 ] || fail "the C poller saw another reply: $(cat "$log" "$log.err")"
      grep -q "^lab host: [1-9][0-9]* queries answered, [0-9]* failed, 0 with another version$" "$log" \
        || fail "the C poller: $(cat "$log" "$log.err")"
      echo "poller $n (C host): $(cat "$log")" \
        "($(grep -c "Error code = 170" "$log.err") of them as busy)"
      ;;
  esac
done
