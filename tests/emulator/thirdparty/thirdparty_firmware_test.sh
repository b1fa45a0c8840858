#!/usr/bin/env bash
# Firmware of other projects, as Debian ships it, on the emulated bare chip (the EEPROM-disconnect
# jumper set, so the controller is a bare 04b4:8613):
# - sigrok's fx2lafw, uploaded by sigrok-cli itself: it must renumerate within sigrok-cli's own
#   wait, be identified (its version and REVID requests answered) and accept the start of a
#   capture. GPIF sampling is not emulated, so the capture gets no samples: its bulk IN NAKs until
#   sigrok-cli gives up, and sigrok-cli must still end by itself.
# - the HDMI2USB project's USB-UART firmware (no host tool of its own), loaded with fxload: after
#   renumeration lsusb must see its ids, interfaces and endpoints.
set -u
runner=$1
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

# Upload, renumeration and identification.
run sigrok-cli -l 4 -d fx2lafw --show >"$work/show.log" 2>&1 || fail "sigrok-cli --show exited with $?"
expect show.log "Firmware upload done." "Device came back after" "interface 0, firmware 1." "Detected REVID=" \
  "fx2lafw - Cypress FX2 with 16 channels" "samplerate - supported samplerates:"
grep -qi "failed to renumerate" "$work/show.log" && fail "fx2lafw did not renumerate"

# A short capture: the start request is taken and the capture runs; no sample arrives.
run sigrok-cli -l 4 -d fx2lafw --samples 16 -O hex >"$work/capture.log" 2>&1 || fail "the capture exited with $?"
expect capture.log "Device came back after" "Starting acquisition." "GPIF delay =" "Received SR_DF_END"
grep -q "Failed to start acquisition\|receive_transfer(): status LIBUSB_TRANSFER_STALL" "$work/capture.log" \
  && fail "the capture was refused"

# The USB-UART firmware, checked from libusb through lsusb after renumeration.
run sh -c "fxload -t fx2lp -D /dev/bus/usb/001/002 -I $uart && \
  for i in \$(seq 50); do lsusb -d 2a19:5441 >/dev/null && exec lsusb -v -d 2a19:5441; sleep 0.2; done; exit 3" \
  >"$work/uart.log" 2>&1 || fail "the USB-UART firmware did not come back as 2a19:5441 ($?)"
expect uart.log "idVendor           0x2a19" "idProduct          0x5441" "bNumInterfaces          2" \
  "bInterfaceClass         2" "bInterfaceClass        10"
for endpoint in "0x81  EP 1 IN" "0x02  EP 2 OUT" "0x86  EP 6 IN"; do expect uart.log "bEndpointAddress     $endpoint"; done
[ "$(grep -c "Transfer Type            Bulk" "$work/uart.log")" = 2 ] || fail "the USB-UART's two bulk endpoints"
expect uart.log "Transfer Type            Interrupt"
echo "firmware of other projects: all checks passed"
