#!/usr/bin/env bash
# Sets up, builds and opens the firmware updater: on the controller attached to this machine,
# or, when none is attached, on an emulated one whose EEPROM is kept in build/demo-eeprom.bin
# (delete it to start again from a controller with firmware 1.1).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
bin="$top/build/bin"
build_log="$top/build/demo-build.log"
mkdir -p "$top/build"
if [ ! -x "$bin/Qm520FirmwareUpdate" ]; then
  echo "Building the programs into build/ (the first build takes a minute or so; log: $build_log)..."
fi
if ! BUILD_DIR="$top/build" "$top/tools/build.sh" >"$build_log" 2>&1; then
  grep -Ev '^\[ *[0-9]+%\]' "$build_log" | tail -n 40
  echo "The build failed; its full output is in $build_log." >&2
  exit 1
fi

ids=${QM520_USB_IDS:-04b4:8613}
attached=""
for device in /sys/bus/usb/devices/*; do
  [ -r "$device/idVendor" ] || continue
  id="$(cat "$device/idVendor"):$(cat "$device/idProduct")"
  case ",$ids," in *",$id,"*) attached=$device ;; esac
done

run=("$bin/Qm520FirmwareUpdate")
if [ -n "$attached" ]; then
  echo "Controller found at $attached: starting the updater on it."
else
  echo "No controller attached: starting the updater on an emulated controller."
  run=("$bin/qm520-emu" --eeprom "$top/build/demo-eeprom.bin" -- "${run[@]}")
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the window opens on a virtual X server (xvfb-run)."
  run=(xvfb-run -a "${run[@]}")
fi
exec "${run[@]}"
