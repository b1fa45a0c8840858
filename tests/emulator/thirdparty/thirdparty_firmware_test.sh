#!/usr/bin/env bash
# Firmware of other projects, as Debian ships it, on the emulated bare chip (the EEPROM-disconnect
# jumper set, so the controller is a bare 04b4:8613):
# - sigrok's fx2lafw, uploaded by sigrok-cli itself: it must renumerate within sigrok-cli's own
#   wait, be identified (its version and REVID requests answered) and accept the start of a
#   capture. GPIF sampling is not emulated, so the capture gets no samples: its bulk IN NAKs until
#   sigrok-cli gives up, and sigrok-cli must still end by itself.
# - the HDMI2USB project's USB-UART firmware and ixo-usb-jtag's (no host tool of their own), loaded
#   with fxload: after renumeration a libusb program (usb_describe) must see their ids,
#   interfaces, endpoints and strings, and lsusb and sysfs the same strings.
set -u
runner=$1
describe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -40 "$f"; done; exit 1; }
run() { timeout -k 5 90 "$runner" --eeprom-disconnect -- "$@"; }
expect() {  # expect LOG TEXT...: each TEXT is in LOG
  local log=$1; shift
  for text in "$@"; do grep -qF -- "$text" "$work/$log" || fail "$log lacks \"$text\""; done
}

for tool in sigrok-cli fxload lsusb; do command -v "$tool" >/dev/null || fail "$tool is not installed (tools/setup.sh)"; done
[ -f /usr/share/sigrok-firmware/fx2lafw-cypress-fx2.fw ] || fail "sigrok-firmware-fx2lafw is not installed"
uart=/lib/firmware/opsis-fx2/usb-uart.ihx
[ -f "$uart" ] || fail "hdmi2usb-fx2-firmware is not installed"
jtag=/lib/firmware/ixo-usb-jtag/usbjtag-basic.hex
[ -f "$jtag" ] || fail "ixo-usb-jtag is not installed"

# Upload, renumeration and identification; then the strings it serves, through libusb and sysfs.
run sh -c "sigrok-cli -l 4 -d fx2lafw --show && $describe 04b4:8613 >$work/lafw.log && \
  cat /sys/bus/usb/devices/1-1/manufacturer /sys/bus/usb/devices/1-1/product >>$work/lafw.log" \
  >"$work/show.log" 2>&1 || fail "sigrok-cli --show and the look at fx2lafw after it exited with $?"
expect show.log "Firmware upload done." "Device came back after" "interface 0, firmware 1." "Detected REVID=" \
  "fx2lafw - Cypress FX2 with 16 channels" "samplerate - supported samplerates:"
grep -qi "failed to renumerate" "$work/show.log" && fail "fx2lafw did not renumerate"
expect lafw.log "ids 04b4:8613" "string manufacturer sigrok" "string product fx2lafw" \
  "interface 0 class 255/255/255 endpoints 0x82 bulk"
[ "$(tail -2 "$work/lafw.log")" = "$(printf 'sigrok\nfx2lafw')" ] || fail "fx2lafw's strings in sysfs"

# A short capture: the start request is taken and the capture runs; no sample arrives.
run sigrok-cli -l 4 -d fx2lafw --samples 16 -O hex >"$work/capture.log" 2>&1 || fail "the capture exited with $?"
expect capture.log "Device came back after" "Starting acquisition." "GPIF delay =" "Received SR_DF_END"
grep -q "Failed to start acquisition\|receive_transfer(): status LIBUSB_TRANSFER_STALL" "$work/capture.log" \
  && fail "the capture was refused"

# Firmware loaded with fxload, checked through libusb after its renumeration: the lines
# usb_describe must print (ids, strings, each interface with its endpoints). lsusb -v must show
# the same strings, and sysfs holds the product's.
check_loaded() {  # check_loaded NAME FILE IDS LINE...
  local name=$1 file=$2 ids=$3; shift 3
  run sh -c "fxload -t fx2lp -D /dev/bus/usb/001/002 -I $file && $describe $ids && echo 'lsusb:' && lsusb -v -d $ids && \
    echo \"sysfs: \$(cat /sys/bus/usb/devices/1-1/product)\"" >"$work/$name.log" 2>&1 \
    || fail "$name did not come back as $ids ($?)"
  expect "$name.log" "$@"
  local product
  product=$(sed -n 's/^string product //p' "$work/$name.log")
  grep -E "^ *iProduct +[0-9]+ " "$work/$name.log" | grep -qF -- " $product" || fail "lsusb -v does not show $name's product \"$product\""
  expect "$name.log" "sysfs: $product"
}
check_loaded uart "$uart" 2a19:5441 "ids 2a19:5441" "string manufacturer Numato" "string product Opsis (CDC Serial Mode)" \
  "interface 0 class 2/2/1 endpoints 0x81 interrupt" "interface 1 class 10/0/0 endpoints 0x02 bulk 0x86 bulk"
check_loaded jtag "$jtag" 16c0:06ad "ids 16c0:06ad" "string manufacturer ixo.de" "string product USB-JTAG-IF" \
  "string serial hw_basic" "interface 0 class 255/255/255 endpoints 0x81 bulk 0x02 bulk"
echo "firmware of other projects: all checks passed"
