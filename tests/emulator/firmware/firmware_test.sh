#!/usr/bin/env bash
# Firmware of our own, built with sdcc, loaded into the emulated bare chip with fxload and driven
# from libusb: it runs on the chip's core, sets RENUM and answers its vendor requests over
# endpoint 0, and reaches the EEPROM over I2C. The EEPROM it writes is the one --eeprom keeps.
set -u
runner=$1
client=$2
firmware=$3  # the folder of the built .ihx files
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
load() { echo "fxload -t fx2lp -D /dev/bus/usb/001/002 -I $firmware/$1.ihx"; }

# I2CS's ID bits: the boot loader found the two-byte-address EEPROM (0x10), or none behind the
# EEPROM-disconnect jumper.
"$runner" -- sh -c "$(load ep0_vendor) && $client ep0 16" || fail "the endpoint 0 firmware"
"$runner" --eeprom-disconnect -- sh -c "$(load ep0_vendor) && $client state 0" || fail "the chip without its EEPROM"
"$runner" --eeprom-disconnect -- "$client" default || fail "a reset of the default device"

# Without the EEPROM's timing a write cycle takes no time; with it, the firmware polls.
"$runner" --eeprom "$work/ee.bin" -- sh -c "$(load i2c_eeprom) && $client i2c 0" || fail "the I2C firmware"
[ "$(xxd -p -s 0x1234 -l 4 "$work/ee.bin")" = "a0a1a2a3" ] || fail "the EEPROM file does not hold the page written"
"$runner" --eeprom-timing --eeprom "$work/timed.bin" -- sh -c "$(load i2c_eeprom) && $client i2c 1" \
  || fail "the I2C firmware with the EEPROM's timing"
echo "firmware on the chip's core: all checks passed"
