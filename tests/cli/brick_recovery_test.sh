#!/usr/bin/env bash
# The programs as a bench runs them: qm520-emu --write-image makes the image, an update is cut
# off (--unplug-after) and the controller powered on again from its saved EEPROM. With
# --dialog-order the chip runs half a firmware on its core, which never finishes its
# enumeration: it stays off the bus until it boots with the EEPROM-disconnect jumper; in the
# default order it boots as a bare FX2 that qm520 update re-flashes.
set -u
runner=$1
qm520=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$runner" --write-image "$work/image.iic" --image-size 3000 --firmware-version 1.3 || fail "--write-image failed"
[ "$(stat -c %s "$work/image.iic")" -eq 3000 ] || fail "the image has $(stat -c %s "$work/image.iic") bytes, not 3000"
[ "$(xxd -p -l 7 "$work/image.iic")" = "c2b40413860301" ] || fail "the image's header: $(xxd -p -l 7 "$work/image.iic")"
"$runner" --write-image "$work/default.iic" || fail "--write-image without a size failed"
[ "$(stat -c %s "$work/default.iic")" -eq 256 ] || fail "the default image is not the shipped sample's 256 bytes"
"$runner" --write-image "$work/x.iic" --image-size 65536 2>/dev/null
[ $? -eq 2 ] || fail "an image size above 65535 is not a usage error"
"$runner" --write-image "$work/x.iic" -- true 2>/dev/null
[ $? -eq 2 ] || fail "--write-image with a PROGRAM is not a usage error"
"$runner" --image-size 100 -- true 2>/dev/null
[ $? -eq 2 ] || fail "--image-size without --write-image is not a usage error"
"$runner" --eeprom "$work/made.bin" --firmware-version 1.3 -- true
cmp -s -n 256 "$work/made.bin" "$work/default.iic" && fail "the 1.3 power-on image equals the 1.1 one"

# The timing for demonstrations: an update with it still verifies; only 100 and 400 kHz exist.
"$runner" --eeprom-timing --i2c-khz 400 -- "$qm520" update >/dev/null 2>"$work/timed.err" \
  || fail "an update with --eeprom-timing failed: $(cat "$work/timed.err")"
"$runner" --eeprom-timing --i2c-khz 200 -- true 2>/dev/null
[ $? -eq 2 ] || fail "--i2c-khz 200 is not a usage error"

# A helper that serves no EEPROM request (the idle loop of docs/emulator.md) runs on the core, but
# answers nothing: nothing is written, and the update is not verified.
printf '\200\376' >"$work/idle.bin"
objcopy -I binary -O ihex "$work/idle.bin" "$work/idle.hex" || fail "objcopy made no HEX file"
"$runner" --eeprom "$work/idle.bin.ee" -- true
cp "$work/idle.bin.ee" "$work/idle.before"
"$runner" --eeprom "$work/idle.bin.ee" -- "$qm520" update --helper "$work/idle.hex" >/dev/null 2>"$work/idle.err"
[ $? -eq 1 ] || fail "an update with an idle loop as the helper did not exit 1: $(cat "$work/idle.err")"
grep -q "was not verified" "$work/idle.err" || fail "idle-loop helper: $(cat "$work/idle.err")"
cmp -s "$work/idle.bin.ee" "$work/idle.before" || fail "the idle-loop helper wrote the EEPROM"

for order in dialog default; do
  ee="$work/$order.bin"
  flags=()
  [ $order = dialog ] && flags=(--dialog-order)
  # About half way through the image's 47 blocks, after the RAM load's and the helper's requests.
  "$runner" --unplug-after 35 --eeprom "$ee" -- "$qm520" update --image "$work/image.iic" "${flags[@]}" \
    >/dev/null 2>"$work/cut.err"
  [ $? -eq 1 ] || fail "$order: the cut update did not exit 1: $(cat "$work/cut.err")"
  "$runner" --eeprom "$ee" -- "$qm520" query >"$work/query.out" 2>"$work/query.err"
  query=$?
  if [ $order = dialog ]; then
    # Half a firmware runs on the chip's core, serves no descriptors and stays off the bus; the
    # runner says that its enumeration failed.
    [ $query -eq 3 ] && grep -q "no controller attached" "$work/query.err" \
      || fail "dialog order: the half-written chip answered: $(cat "$work/query.out" "$work/query.err")"
    grep -q "enumeration failed" "$work/query.err" || fail "dialog order: no word of the failed enumeration"
    "$runner" --eeprom "$ee" -- "$qm520" update --image "$work/image.iic" >/dev/null 2>"$work/stuck.err"
    [ $? -ne 0 ] || fail "dialog order: an update reached the bricked chip"
    "$runner" --eeprom-disconnect --eeprom "$ee" -- "$qm520" list >"$work/list.out" 2>&1
    grep -q "04b4:8613  firmware unknown" "$work/list.out" || fail "with the jumper: $(cat "$work/list.out")"
    "$runner" --eeprom-disconnect --eeprom "$ee" -- "$qm520" update --image "$work/image.iic" >/dev/null 2>"$work/again.err" \
      || fail "dialog order: the update with the jumper failed: $(cat "$work/again.err")"
  else
    [ $query -eq 1 ] && grep -q "Error code = 121" "$work/query.err" \
      || fail "default order: the cut chip is no bare FX2: $(cat "$work/query.out" "$work/query.err")"
    "$runner" --eeprom "$ee" -- "$qm520" update --image "$work/image.iic" >/dev/null 2>"$work/again.err" \
      || fail "default order: one more update failed: $(cat "$work/again.err")"
  fi
  "$runner" --eeprom "$ee" -- "$qm520" query >"$work/query.out" 2>&1
  grep -qx "Firmware Version: 1.3" "$work/query.out" || fail "$order: after the recovery: $(cat "$work/query.out")"
done
# The dialog's order over an old image of another size: the header block carries the first
# load record's length, so with that block alone written the new header reads the old body
# with the new length and finds no closing record; the chip never comes onto the bus. A
# 256-byte image over a 4096-byte one, cut right after its header block (the helper's 64 bytes;
# found by what reached the EEPROM, whatever the load before it costs in transfers).
"$runner" --write-image "$work/old4096.iic" --image-size 4096 --firmware-version 1.3 || fail "--write-image 4096 failed"
ee="$work/larger.bin"
header_only=""
for k in $(seq 1 40); do
  rm -f "$ee" "$ee.user"
  "$runner" --eeprom "$ee" -- "$qm520" update --image "$work/old4096.iic" >/dev/null 2>&1 || fail "the 4096-byte update failed"
  "$runner" --unplug-after "$k" --eeprom "$ee" -- "$qm520" update --dialog-order --image "$work/default.iic" \
    >/dev/null 2>&1
  cmp -s -n 64 "$ee" "$work/default.iic" || continue
  cmp -s -i 64 -n 4032 "$ee" "$work/old4096.iic" || fail "after $k transfers more than the header block was written"
  header_only=$k
  break
done
[ -n "$header_only" ] || fail "no cut left the header block alone written"
"$runner" --eeprom "$ee" -- "$qm520" query >"$work/query.out" 2>"$work/query.err"
[ $? -eq 3 ] && grep -q "enumeration failed" "$work/query.err" \
  || fail "the header block alone over a larger image did not brick: $(cat "$work/query.out" "$work/query.err")"
echo "brick and recovery under the runner: all checks passed"
