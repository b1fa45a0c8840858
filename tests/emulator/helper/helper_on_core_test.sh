#!/usr/bin/env bash
# The EEPROM helper the build makes, run on the emulated controller's 8051 core: loaded with
# fxload and driven through libusb, then loaded by qm520 update itself, which writes and
# verifies whole images through it; the EEPROM file must then hold the image.
set -u
runner=$1 client=$2 qm520=$3 helper=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$runner" --eeprom "$work/ee.bin" -- sh -c "fxload -t fx2lp -D /dev/bus/usb/001/002 -I $helper && $client" \
  || fail "the helper driven through libusb"

# Updates through the helper: small and whole images, with and without the EEPROM's timing.
for case in "4000 plain" "65535 plain" "300 timed"; do
  set -- $case
  size=$1 timing=$2
  "$runner" --write-image "$work/image.iic" --image-size "$size" --firmware-version 1.4 || fail "writing an image"
  rm -f "$work/ee.bin" "$work/ee.bin.user"
  options=()
  [ "$timing" = timed ] && options=(--eeprom-timing --i2c-khz 400)
  # update writes and verifies; a second verify on its own (the whole image only once: it is slow).
  commands="$qm520 update --helper $helper --image $work/image.iic"
  [ "$size" -lt 65535 ] && commands="$commands && $qm520 verify --helper $helper --image $work/image.iic"
  out=$("$runner" "${options[@]}" --eeprom "$work/ee.bin" -- sh -c "$commands" 2>&1) \
    || fail "update of $size bytes ($timing): $out"
  cmp -s -n "$size" "$work/ee.bin" "$work/image.iic" || fail "the EEPROM does not hold the $size-byte image ($timing)"
  # The controller boots the new image.
  version=$("$runner" --eeprom "$work/ee.bin" -- "$qm520" query 2>&1) || fail "query after the update: $version"
  case $version in *"Firmware Version: 1.4"*) ;; *) fail "after the update of $size bytes: $version" ;; esac
done
echo "the helper on the chip's core: all checks passed"
