#!/usr/bin/env bash
# qm520 update under the runner with the power cut inside its last write, the boot marker alone
# (qm520-emu --cut-in-write, our helper firmware on the chip's core), over an image whose ids
# the default id table does not hold. Torn to 0xC0, the chip boots as the default device with
# those ids: qm520 does not find it; QM520_USB_IDS with them reaches it, and so does the
# EEPROM-disconnect jumper. Each recovery ends verified; the cut never does.
set -u
runner=$1
qm520=$2
helper=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ -s "$helper" ] || { echo "no helper firmware built: skipped"; exit 0; }

# The emulated controller's firmware under a header with the ids 1234:5678.
"$runner" --write-image "$work/image.iic" --image-size 600 --firmware-version 1.2 || fail "--write-image failed"
printf '\x34\x12\x78\x56' | dd of="$work/image.iic" bs=1 seek=1 conv=notrunc status=none
both=04b4:8613,1234:5678
ee=$work/ee.bin
fresh() { rm -f "$ee" "$ee.user"; "$runner" --eeprom "$ee" -- true || fail "no fresh EEPROM file"; }
update() {  # update [RUNNER OPTIONS...] -- IDS: the image, with that id table
  local options=() ids
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  ids=$2
  "$runner" "${options[@]}" --eeprom "$ee" -- env QM520_USB_IDS="$ids" "$qm520" update --helper "$helper" \
    --image "$work/image.iic"
}
byte0() { xxd -p -l 1 "$ee"; }

# Where the marker's write is: its address byte's step, from a run that is not cut.
fresh
update -v -- "$both" >/dev/null 2>"$work/full.err" || fail "the update that is not cut failed: $(cat "$work/full.err")"
step=$(sed -n 's/.*the last page write began at step \([0-9]*\) (address 0x0000, 1 byte)$/\1/p' "$work/full.err")
[ -n "$step" ] || fail "the last write is not the marker alone: $(tail -n 1 "$work/full.err")"
cycle=$((step + 4))  # its address byte, the word address, the marker, then the write cycle

# Torn to 0xC0 (seed 202): the body is the new image, byte 0 the C0 marker, the ids 1234:5678.
torn() {
  fresh
  update --cut-in-write "$cycle" --torn-seed 202 -- "$both" >/dev/null 2>"$work/cut.err"
  [ $? -eq 1 ] || fail "the cut update did not exit 1: $(cat "$work/cut.err")"
  grep -q "was not verified" "$work/cut.err" || fail "the cut update said: $(cat "$work/cut.err")"
  [ "$(byte0)" = c0 ] || fail "byte 0 holds $(byte0), not the torn 0xC0"
  cmp -s -i 1 -n 599 "$ee" "$work/image.iic" || fail "more than byte 0 differs from the image"
}
torn
# With the default table qm520 finds nothing (--force-ids: past the refusal of the image's ids).
"$runner" --eeprom "$ee" -- "$qm520" list >"$work/lost.out" 2>&1 || fail "qm520 list failed: $(cat "$work/lost.out")"
grep -q "no controller attached" "$work/lost.out" && ! grep -q 1234:5678 "$work/lost.out" \
  || fail "the default table lists the C0 device: $(cat "$work/lost.out")"
"$runner" --eeprom "$ee" -- "$qm520" update --force-ids --helper "$helper" --image "$work/image.iic" >/dev/null \
  2>"$work/lost.err"
[ $? -eq 3 ] || fail "the default table reached the C0 device: $(cat "$work/lost.err")"
grep -q "no controller attached" "$work/lost.err" || fail "the unreachable device: $(cat "$work/lost.err")"
"$runner" --eeprom "$ee" -- env QM520_USB_IDS=1234:5678 "$qm520" list >"$work/list.out" 2>&1
grep -q "1234:5678" "$work/list.out" || fail "QM520_USB_IDS does not show the C0 device: $(cat "$work/list.out")"

# Recovered with the header's ids in QM520_USB_IDS.
update -- 1234:5678 >/dev/null 2>"$work/ids.err" || fail "QM520_USB_IDS=1234:5678 qm520 update failed: $(cat "$work/ids.err")"
cmp -s -n 600 "$ee" "$work/image.iic" || fail "after the recovery with QM520_USB_IDS the EEPROM is not the image"

# Recovered with the EEPROM-disconnect jumper: a bare FX2 whatever the EEPROM holds.
torn
update --eeprom-disconnect -- "$both" >/dev/null 2>"$work/jumper.err" \
  || fail "the update with the jumper set failed: $(cat "$work/jumper.err")"
cmp -s -n 600 "$ee" "$work/image.iic" || fail "after the recovery with the jumper the EEPROM is not the image"

# A cut at the marker's own byte, before the stop, leaves byte 0 blank: a bare FX2 that the
# default table reaches.
fresh
update --cut-in-write $((step + 3)) -- "$both" >/dev/null 2>&1
[ "$(byte0)" = ff ] || fail "a cut before the write cycle left byte 0 $(byte0)"
update -- "$both" >/dev/null 2>"$work/bare.err" || fail "the bare chip was not recovered: $(cat "$work/bare.err")"
echo "PASS"
