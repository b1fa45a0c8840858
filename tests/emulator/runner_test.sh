#!/usr/bin/env bash
# The runner end to end: exit status, fxload into RAM, a fault after N transfers, the EEPROM kept
# between runs.
set -u
runner=$1
data=$(dirname "$0")/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$runner" -- sh -c 'exit 7'
[ $? -eq 7 ] || fail "the program's exit status did not pass through"

"$runner" --ram-out "$work/ram.bin" -- fxload -t fx2 -D /dev/bus/usb/001/002 -I "$data/idle_loop.hex" \
  || fail "fxload could not load the emulated chip"
[ "$(stat -c %s "$work/ram.bin")" -eq 16384 ] || fail "RAM image is not 16 KiB"
[ "$(xxd -p -s 0x100 -l 16 "$work/ram.bin")" = "02000675812080fea55a112233445566" ] \
  || fail "RAM does not hold the HEX file's bytes at 0x100"

# The example of docs/emulator.md: an idle loop made into a HEX file by objcopy, loaded by fxload (as an
# FX2LP) and by cycfx2prog.
printf '\200\376' >"$work/firmware.bin"
objcopy -I binary -O ihex "$work/firmware.bin" "$work/firmware.hex" || fail "objcopy made no HEX file"
"$runner" --ram-out "$work/fxload-ram.bin" -- fxload -t fx2lp -D /dev/bus/usb/001/002 -I "$work/firmware.hex" \
  || fail "fxload -t fx2lp could not load the HEX file of docs/emulator.md"
[ "$(xxd -p -l 2 "$work/fxload-ram.bin")" = "80fe" ] || fail "fxload did not put the idle loop at 0"
"$runner" --ram-out "$work/cycfx2prog-ram.bin" -- cycfx2prog prg:"$work/firmware.hex" run >/dev/null \
  || fail "cycfx2prog could not load the HEX file of docs/emulator.md"
[ "$(xxd -p -l 2 "$work/cycfx2prog-ram.bin")" = "80fe" ] || fail "cycfx2prog did not put the idle loop at 0"

# --fault-after: a stall that lets the first N control transfers pass hits fxload's next one (the
# CPU hold, the one record, the release), and one past them all hits nothing.
for entry in "0|can't modify CPUCS|00000000" "1|write on-chip|00000000" "2|can't modify CPUCS|02000675"; do
  IFS='|' read -r after says ram <<<"$entry"
  "$runner" --stall control --fault-count 1 --fault-after "$after" --ram-out "$work/after.bin" -- \
    fxload -t fx2 -D /dev/bus/usb/001/002 -I "$data/idle_loop.hex" >"$work/after.out" 2>&1 \
    && fail "--fault-after $after: fxload met no stall"
  grep -q "$says" "$work/after.out" || fail "--fault-after $after: fxload said: $(cat "$work/after.out")"
  [ "$(xxd -p -s 0x100 -l 4 "$work/after.bin")" = "$ram" ] || fail "--fault-after $after: RAM at 0x100 is not $ram"
done
"$runner" --stall control --fault-count 1 --fault-after 3 -- \
  fxload -t fx2 -D /dev/bus/usb/001/002 -I "$data/idle_loop.hex" >/dev/null || fail "--fault-after 3 hit one of fxload's 3 transfers"

"$runner" --eeprom "$work/eeprom.bin" --firmware-version 1.4 -- true || fail "runner with a new EEPROM file"
[ "$(stat -c %s "$work/eeprom.bin")" -eq 65536 ] || fail "EEPROM file is not 64 KiB"
[ "$(xxd -p -l 7 "$work/eeprom.bin")" = "c2b40413860401" ] || fail "EEPROM does not hold a 1.4 boot image"

# Anything but a regular file as the EEPROM file: one line, a usage error, the program not run.
"$runner" --eeprom "$work" -- sh -c 'echo ran' >"$work/out" 2>"$work/err"
[ $? -eq 2 ] || fail "a folder as the EEPROM file is not refused"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "is not a regular file" "$work/err" \
  || fail "a folder as the EEPROM file gave: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "the program ran with a folder as the EEPROM file"
"$runner" --eeprom /dev/null -- true 2>"$work/err"
[ $? -eq 2 ] && grep -q "is not a regular file" "$work/err" || fail "a device as the EEPROM file is not refused"

"$runner" --firmware-version 1.x -- true 2>/dev/null
[ $? -eq 2 ] || fail "a bad version is not a usage error"
echo "runner: all checks passed"
