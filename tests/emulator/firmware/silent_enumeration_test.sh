#!/usr/bin/env bash
# Code that leaves the enumeration unanswered never comes onto the bus, however it waits (a jump
# to itself or PCON.IDLE with interrupts off, a busy loop, a USB interrupt that forgets SUDAV) and however it came onto the chip (a 0xC2 boot from the
# EEPROM, fxload into the bare chip): the runner says on stderr that the enumeration failed,
# within the request's 1 s timeout, and lsusb and qm520 list find no device. A device reset of
# code that stops answering fails, and the device leaves the bus.
# Every run is bounded by `timeout`: code whose enumeration never ends shows as a failure.
set -u
runner=$1
client=$2
firmware=$3  # the folder of the built .ihx files
qm520=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in fxload lsusb objcopy; do command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/setup.sh)"; exit 1; }; done
line="qm520-emu: the emulated chip's enumeration failed: "

# A 0xC2 image of one load record (the code from address 0) and the record that starts the CPU.
c2_image() {
  objcopy -I ihex -O binary "$1" "$work/code.bin" || return 1
  local size
  size=$(stat -c %s "$work/code.bin")
  [ "$size" -le 1023 ] || return 1
  {
    printf '\302\264\004\023\206\000\000\000'
    printf "\\$(printf %03o $((size >> 8)))\\$(printf %03o $((size & 255)))\\000\\000"
    cat "$work/code.bin"
    printf '\200\001\346\000\000'
  } >"$2"
}

# Inside the runner: waits up to 10 s for the failure line on the runner's stderr ($err), says
# how long it took, then what lsusb and qm520 list see.
cat >"$work/look.sh" <<'LOOK'
start=$(date +%s%N)
for _ in $(seq 1 200); do
  grep -qF "enumeration failed" "$err" && break
  sleep 0.05
done
echo "line after $(( ($(date +%s%N) - start) / 1000000 )) ms"
echo "lsusb:"; lsusb
echo "qm520 list:"; "$qm520" list 2>&1; echo "list exit $?"
LOOK

for wait in jump idle busy isr; do
  for boot in eeprom fxload; do
    name="$wait, $boot"
    export err="$work/$wait-$boot.err" qm520
    out="$work/$wait-$boot.out"
    if [ $boot = eeprom ]; then
      c2_image "$firmware/enum_silent_$wait.ihx" "$work/ee.bin" || { fail "$name: no 0xC2 image"; continue; }
      timeout 60 "$runner" --eeprom "$work/ee.bin" -- sh "$work/look.sh" >"$out" 2>"$err"
    else
      timeout 60 "$runner" -- sh -c "fxload -t fx2lp -D /dev/bus/usb/001/002 -I $firmware/enum_silent_$wait.ihx && \
        sh $work/look.sh" >"$out" 2>"$err"
    fi
    status=$?
    [ $status -eq 124 ] && { fail "$name: the runner hung ($(cat "$out"))"; continue; }
    [ $status -eq 0 ] || fail "$name: the runner exited $status: $(cat "$err")"
    grep -qF "$line" "$err" || { fail "$name: no word of the failed enumeration on stderr: $(cat "$err")"; continue; }
    echo "$name: $(grep -F "line after" "$out"): $(grep -F "$line" "$err" | head -1)"
    took=$(sed -n 's/^line after \([0-9]*\) ms$/\1/p' "$out")
    # The request's timeout is 1 s; the rest is slack for a loaded machine.
    [ -n "$took" ] && [ "$took" -le 5000 ] || fail "$name: the failure line came after ${took:-?} ms"
    [ "$(grep -c "^Bus [0-9]* Device" "$out")" -eq 0 ] || fail "$name: lsusb finds a device: $(cat "$out")"
    grep -qE "^[0-9]+ +bus " "$out" && fail "$name: qm520 list finds a controller: $(cat "$out")"
    grep -qF "no controller attached" "$out" || fail "$name: qm520 list did not say that no controller is attached"
  done
done

# A reset after which ep0_vendor.c answers nothing.
timeout 60 "$runner" -- sh -c "fxload -t fx2lp -D /dev/bus/usb/001/002 -I $firmware/ep0_vendor.ihx && $client silent && \
  echo lsusb: && { lsusb; true; }" >"$work/reset.out" 2>"$work/reset.err"
status=$?
cat "$work/reset.out"
[ $status -eq 124 ] && fail "the reset of silent code hung"
[ $status -eq 0 ] || fail "the reset of silent code: exit $status: $(cat "$work/reset.err")"
grep -qF "$line" "$work/reset.err" || fail "the reset of silent code: no word of the failed enumeration: $(cat "$work/reset.err")"
grep -q "1209:0001" "$work/reset.out" && fail "lsusb finds the silent code's device after the reset"

[ $failures -eq 0 ] || exit 1
echo "code that leaves its enumeration unanswered: all checks passed"
