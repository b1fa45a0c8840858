#!/usr/bin/env bash
# The demo in a terminal (tools/demo.sh runs it where there is no display): the qm520 command on
# an emulated controller, from firmware 1.1 through an update and a power cycle to the new
# version, each step with the command it runs. It runs under qm520-emu with an EEPROM of its own
# that it removes at the end, so that it always starts from firmware 1.1 and changes nothing else.
#   tools/demo-tour.sh BIN_DIR        (BIN_DIR holds qm520 and qm520-emu)
# The image it writes is the emulated controller's sample: beside qm520 in a build tree, else
# where the emulator's package puts it (<BIN_DIR>/../share/qm520-emu/), given with --image.
# Exits 0 when every step showed what it should, 1 otherwise.
set -uo pipefail
if [ "${1:-}" != --steps ]; then
  bin=$(cd "${1:?usage: tools/demo-tour.sh BIN_DIR}" && pwd)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$bin/qm520-emu" --eeprom "$work/eeprom.bin" -- bash "$0" --steps "$bin"
  exit $?
fi
bin=$2
export PATH="$bin:$PATH"
# The controller's messages go to stderr; here they belong in the same stream as the steps.
exec 2>&1
steps=6
number=0
step() {
  number=$((number + 1))
  printf '\n[%d/%d] %s\n' "$number" "$steps" "$1"
}
# Shows the command, then runs it.
show() {
  printf '$ %s\n' "$*"
  "$@"
}
failed() {
  printf '\nThe tour stopped: %s\n' "$1"
  exit 1
}

# The installed packages put no image where qm520 looks by default (the sample is no firmware
# for a real controller): there the tour names the emulator's sample with --image.
update=(qm520 update)
if [ ! -f "$bin/QM520I2.iic" ] && [ ! -f "$bin/../lib/qm520/QM520I2.iic" ]; then
  image=$(cd "$bin/../share/qm520-emu" 2>/dev/null && pwd)/QM520I2.iic
  [ -f "$image" ] || failed "no sample image beside $bin/qm520 nor in $bin/../share/qm520-emu (the package qm520-emu has it)"
  update+=(--image "$image")
fi

echo "A tour of the qm520 command on an emulated QM520-USB controller (Ctrl-C ends it)."

step "The attached controllers: one emulated controller, firmware 1.1."
show qm520 list || failed "qm520 list failed"

step "Its firmware version, as the window's Check Device shows it."
show qm520 query || failed "qm520 query failed"

step "The update, as the window's Update button does it: the helper firmware into the chip's RAM,
      the image into the EEPROM, read back and compared (a progress line per pass)."
show "${update[@]}" </dev/null || failed "qm520 update failed"

step "Asked right after the update, the chip does not answer: it still runs the helper firmware
      that the update loaded (the window's Check Device shows \"Error code = 121\" here)."
if show qm520 query; then
  failed "the controller answered before its power cycle"
fi

step "A power cycle, as switching the controller off and on (or unplugging it) does: it boots the
      new firmware from its EEPROM. With the window open, this one command does it (in another
      terminal): $bin/qm520-emu --power-cycle"
show qm520-emu --power-cycle || failed "qm520-emu --power-cycle failed"

step "The new version."
show qm520 query || failed "qm520 query after the power cycle failed"
show qm520 list || failed "qm520 list after the power cycle failed"

cat <<EOF

Done: firmware 1.1, an update, a power cycle, the new firmware. More: qm520 --help, qm520-emu --help.
To see the updater's window: bash tools/demo.sh where there is a display (a desktop session, or
ssh -X), or bash tools/demo.sh --window for a virtual one.
EOF
