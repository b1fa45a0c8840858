#!/usr/bin/env bash
# qm520 as a process under the emulator runner: list and query as JSON, an update with the
# files that ship beside it, --usb-timeout, an unplug in the middle of an update that the next
# update recovers from, a refused EEPROM write, a second program during an update, and image info
# with the refusal of a file that is no EEPROM image. Usage: qm520_runner_test.sh QM520-EMU QM520
set -u
runner=$1
qm520=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out=$("$runner" --controllers 2 -- "$qm520" list --json) || fail "list exited $?"
[ "$(grep -o '"instance":[0-9]*' <<<"$out" | tr '\n' ' ')" = '"instance":0 "instance":1 ' ] || fail "list: $out"
grep -q '"firmware_version":"1.1"' <<<"$out" || fail "list without versions: $out"

# Nothing attached that qm520 counts as a controller: an empty list, and no controller for a command.
out=$("$runner" -- env QM520_USB_IDS=ffff:fffe "$qm520" list --json) || fail "an empty list exited $?"
[ "$out" = "[]" ] || fail "nothing attached: $out"
"$runner" -- env QM520_USB_IDS=ffff:fffe "$qm520" query 2>"$work/none.err"
[ $? -eq 3 ] || fail "query with nothing attached is not exit 3"
grep -q "^qm520: no controller attached: check its USB cable" "$work/none.err" \
  || fail "nothing attached: $(cat "$work/none.err")"

out=$("$runner" -- "$qm520" query --json) || fail "query exited $?"
grep -q '"firmware_version":"1.1"' <<<"$out" || fail "query: $out"

# The files beside the program, as an install or the build tree has them.
shipped=$(dirname "$qm520")/QM520I2.iic
# Only qm520's stderr: the runner may add its own lines when it ends.
"$runner" --eeprom "$work/eeprom.bin" -- sh -c '"$1" update 2>"$2"' sh "$qm520" "$work/update.err" \
  || fail "update exited $?: $(cat "$work/update.err")"
[ "$(tail -n 1 "$work/update.err")" = "INFORMATION: Turn off device and unplug usb cable." ] || fail "update: $(cat "$work/update.err")"
cmp -s -n "$(stat -c %s "$shipped")" "$work/eeprom.bin" "$shipped" || fail "the EEPROM does not hold $shipped"
out=$("$runner" --eeprom "$work/eeprom.bin" -- "$qm520" query) || fail "query after the update exited $?"
grep -q "Firmware Version: 1.2" <<<"$out" || fail "after the update and a power cycle: $out"

# --usb-timeout reaches the library: a reply that never comes costs 200 ms, not the default 3 s.
start=$(date +%s%N)
"$runner" --timeout bulk-in -- "$qm520" --usb-timeout 200 query 2>"$work/timeout.err"
status=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ $status -eq 1 ] || fail "a timed-out query exited $status"
grep -q "^qmUSB: " "$work/timeout.err" || fail "no library message: $(cat "$work/timeout.err")"
[ $elapsed -lt 2500 ] || fail "--usb-timeout 200 did not shorten the transfer timeout (${elapsed} ms)"

# Unplugged in the middle of writing (the load and the helper's identity take 13 transfers, the
# 3000 bytes 48 writes of 64 bytes); plugged back in (SIGUSR2 to the runner); updated again.
"$runner" --write-image "$work/image.iic" --image-size 3000 || fail "--write-image failed"
"$runner" --unplug-after 30 --eeprom "$work/eeprom2.bin" -- sh -c '
  "$1" update --image "$2" 2>"$3/first.err"; echo $? >"$3/first.status"
  kill -USR2 $PPID; sleep 0.3
  "$1" update --image "$2" 2>"$3/second.err"' sh "$qm520" "$work/image.iic" "$work" 2>/dev/null \
  || fail "the second update exited non-zero: $(cat "$work/second.err")"
[ "$(cat "$work/first.status")" = 1 ] || fail "the interrupted update exited $(cat "$work/first.status")"
grep -q "was not verified: the controller went away during the EEPROM write" "$work/first.err" \
  || fail "interrupted update: $(cat "$work/first.err")"
cmp -s -n 3000 "$work/eeprom2.bin" "$work/image.iic" || fail "the recovering update did not write the image"
# Unplugged (SIGUSR2), the controller leaves the bus: qm520 list no longer shows it; plugged back
# in, it is listed again at the same bus and port. Each step waits for the runner to take the
# signal (its node gone, then back as the readiness FIFO).
"$runner" -- sh -c '
  node="$UMOCKDEV_DIR/dev/bus/usb/001/002"
  "$1" list >"$2/before.out" 2>&1
  kill -USR2 $PPID
  while [ -e "$node" ]; do sleep 0.05; done
  "$1" list >"$2/unplugged.out" 2>&1
  kill -USR2 $PPID
  until [ -p "$node" ]; do sleep 0.05; done
  "$1" list >"$2/replugged.out" 2>&1' sh "$qm520" "$work" 2>/dev/null || fail "the unplug and replug run failed"
grep -q "bus 001 port 1  04b4:8613" "$work/before.out" || fail "before the unplug: $(cat "$work/before.out")"
grep -q "no controller attached" "$work/unplugged.out" && ! grep -q "04b4:8613  firmware" "$work/unplugged.out" \
  || fail "an unplugged controller is still listed: $(cat "$work/unplugged.out")"
grep -q "bus 001 port 1  04b4:8613" "$work/replugged.out" || fail "after the replug: $(cat "$work/replugged.out")"
# The fourth EEPROM write stalls, on the helper firmware that runs on the chip's core: the load
# takes 12 transfers (the hold, ten merged record writes, the release), the helper's identity
# request one, then byte 0 is blanked alone, the rest of its block follows, and the 64-byte
# blocks of the 256-byte image from 64 (the marker last). The write stops at the block at 128
# and the last line names it.
"$runner" --stall control --fault-after 16 --fault-count 1 -- "$qm520" update 2>"$work/write.err"
[ $? -eq 1 ] || fail "a refused EEPROM write is not exit 1: $(cat "$work/write.err")"
[ "$(tail -n 1 "$work/write.err")" = "qm520: update: the EEPROM of instance 0 was not verified: the controller \
refused the EEPROM write at byte 128 (0x0080): the request stalled (error 31); run qm520 update again; if it happens \
again, check the helper firmware (--helper): it must serve the EEPROM request 0xA2" ] \
  || fail "a refused EEPROM write: $(cat "$work/write.err")"
records=$(grep -c '^:' "$(dirname "$qm520")/Vend_Ax.hex")
grep -qx "Vend_Ax loaded... 100% $records/$records records" "$work/write.err" \
  || fail "the load did not end clean: $(cat "$work/write.err")"

# A second program during an update: from the load's end to the read-back's, every qm520 query
# that begins and ends in it finds the controller busy (170), and the update still verifies.
# The EEPROM's real timing makes the update last a few seconds: long enough for the second
# program to start and try, on a slow or loaded machine too.
"$runner" --write-image "$work/busy.iic" --image-size 12000 || fail "--write-image failed"
"$runner" --eeprom-timing --eeprom "$work/busy.bin" -- sh -c '
  "$1" update --image "$2" 2>"$3/busy-update.err" & update=$!
  for _ in $(seq 1000); do grep -q "^Vend_Ax loaded" "$3/busy-update.err" && break; sleep 0.01; done
  "$1" --usb-timeout 100 update --image "$2" 2>"$3/second-update.err"
  echo $? >"$3/second-update.status"
  grep -q "^Device Verified" "$3/busy-update.err" && echo late >"$3/second-update.status"
  tried=0 busy=0
  while ! grep -q "^Device Verified" "$3/busy-update.err"; do
    "$1" --usb-timeout 100 query >"$3/busy-query.out" 2>"$3/busy-query.err"
    status=$?
    # Judged only when the update still held the controller as the query ended.
    grep -q "^Device Verified" "$3/busy-update.err" && break
    tried=$((tried + 1))
    if [ $status -eq 1 ] && grep -q "Error code = 170" "$3/busy-query.err"; then
      busy=$((busy + 1))
    else
      cp "$3/busy-query.err" "$3/busy-odd.err"
    fi
  done
  wait $update
  echo "$? $tried $busy" >"$3/busy.result"' sh "$qm520" "$work/busy.iic" "$work" 2>/dev/null
read -r status tried busy <"$work/busy.result"
[ "$status" = 0 ] || fail "the update beside a second program exited $status: $(cat "$work/busy-update.err")"
cmp -s -n 12000 "$work/busy.bin" "$work/busy.iic" || fail "the update beside a second program did not write the image"
[ "$tried" -ge 1 ] || fail "no query ran while the update held the controller"
[ "$busy" = "$tried" ] || fail "$((tried - busy)) of $tried queries during the update got in: $(cat "$work/busy-odd.err")"
# A second update that starts while the first holds the controller is busy at its start: its
# one line, status 1, nothing sent.
[ "$(cat "$work/second-update.status")" = 1 ] \
  || fail "the second update exited $(cat "$work/second-update.status"): $(cat "$work/second-update.err")"
[ "$(cat "$work/second-update.err")" = "qm520: instance 0 is busy: Failed to open USB port!!! Error code = 170: \
another program is using the controller. Nothing was sent." ] || fail "the second update: $(cat "$work/second-update.err")"

# The plain box of the verifier carries the program's title.
"$runner" --corrupt-eeprom 3 -- "$qm520" update 2>"$work/mismatch.err"
[ $? -eq 5 ] || fail "a mismatch is not exit 5"
grep -qx "qm520: Byte: 3 at line#: 0 are not the same" "$work/mismatch.err" || fail "mismatch: $(cat "$work/mismatch.err")"
# The shipped image described, and the helper's HEX text given as the image: refused before
# anything is sent, the EEPROM file untouched; --force writes it.
"$qm520" image info "$shipped" >"$work/info.out" || fail "image info of the shipped image exited $?"
grep -q "^$shipped: 0xC2 (boot image" "$work/info.out" && grep -qx "  well-formed" "$work/info.out" \
  || fail "image info: $(cat "$work/info.out")"
"$qm520" image info --json "$(dirname "$qm520")/Vend_Ax.hex" >"$work/info.json"
[ $? -eq 4 ] || fail "image info of a HEX file is not exit 4"
grep -q '"name":"no_boot_marker"' "$work/info.json" || fail "image info --json: $(cat "$work/info.json")"
cp "$work/eeprom.bin" "$work/eeprom3.bin"
"$runner" --eeprom "$work/eeprom3.bin" -- sh -c '"$1" update --image "$2" 2>"$3"' sh "$qm520" \
  "$(dirname "$qm520")/Vend_Ax.hex" "$work/hex.err"
[ $? -eq 4 ] || fail "a HEX file as the image is not exit 4: $(cat "$work/hex.err")"
grep -q "is not a well-formed EEPROM image: offset 0 (0x0000): byte 0 is 0x3A.*(nothing was sent)$" "$work/hex.err" \
  || fail "a HEX file as the image: $(cat "$work/hex.err")"
cmp -s "$work/eeprom.bin" "$work/eeprom3.bin" || fail "the refused update changed the EEPROM"
"$runner" --eeprom "$work/eeprom3.bin" -- sh -c '"$1" update --force --image "$2" 2>"$3"' sh "$qm520" \
  "$(dirname "$qm520")/Vend_Ax.hex" "$work/forced.err" || fail "update --force exited $?: $(cat "$work/forced.err")"
cmp -s -n "$(stat -c %s "$(dirname "$qm520")/Vend_Ax.hex")" "$work/eeprom3.bin" "$(dirname "$qm520")/Vend_Ax.hex" \
  || fail "update --force did not write the file"
# A wait on a terminal never waits in silence: "qm520 --timeout 1 wait", which reads as "wait at
# most 1" but was the transfer timeout, says what the old name now stands for and what it waits
# for, with no time limit. script(1) gives it a terminal; no controller matches the id table.
QM520_USB_IDS=ffff:fffe timeout -k 5 20 script -qec "$qm520 --timeout 1 wait" /dev/null >"$work/wait.tty" 2>&1 &
waiter=$!
for _ in $(seq 1 100); do grep -q "Ctrl-C ends the wait" "$work/wait.tty" 2>/dev/null && break; sleep 0.1; done
kill "$waiter" 2>/dev/null
wait "$waiter" 2>/dev/null
grep -q "^qm520: --timeout MS is now --usb-timeout MS" "$work/wait.tty" || fail "no word of the old name: $(cat "$work/wait.tty")"
grep -q "^qm520: waiting for a controller (USB id ffff:fffe) to be attached, with no time limit (--within S sets one); Ctrl-C ends the wait" \
  "$work/wait.tty" || fail "the wait does not say what it waits for: $(cat "$work/wait.tty")"
# Not on a terminal (a script's log), and not with -q.
QM520_USB_IDS=ffff:fffe "$qm520" wait --within 0.2 2>"$work/wait.err"
grep -q "waiting for a controller" "$work/wait.err" && fail "the wait note went to a file: $(cat "$work/wait.err")"
QM520_USB_IDS=ffff:fffe timeout -k 5 20 script -qec "$qm520 -q wait --within 0.3" /dev/null >"$work/quiet.tty" 2>&1
grep -q "waiting for a controller" "$work/quiet.tty" && fail "-q did not quiet the wait: $(cat "$work/quiet.tty")"
grep -q "no controller was attached within 0.3 s" "$work/quiet.tty" || fail "-q hid the wait's failure: $(cat "$work/quiet.tty")"
echo "qm520 under the runner: all checks passed"
