#!/usr/bin/env bash
# The demo: sets up, builds and opens the firmware updater's window, on the controller attached
# to this machine or, when none is attached, on an emulated one whose EEPROM is kept in
# build/demo-eeprom.bin (delete it to start again from a controller with firmware 1.1).
# Without a display it says so and gives a terminal tour of the same steps on an emulated
# controller instead (tools/demo-tour.sh), which ends by itself.
#   tools/demo.sh [--tour | --window | --shot FILE] [--bin DIR]
#     --tour       the terminal tour, even where there is a display
#     --window     the window, even without a display: on a virtual X server (xvfb-run)
#     --shot FILE  the window as --window opens it, saved as a PNG picture in FILE once it
#                  shows; then the demo ends
#     --bin DIR  the programs in DIR (/usr/bin after installing the packages, say): no setup,
#                no build
# Ctrl-C ends it, as closing the window does.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
usage() { sed -n '/^#   tools\/demo.sh/,/^# Ctrl-C/{s/^#   //p;s/^# //p}' "$0"; }
mode=auto
bin=""
shot=""
while [ $# -gt 0 ]; do
  case $1 in
    --tour | --window) mode=${1#--} ;;
    --bin)
      [ $# -ge 2 ] || { echo "tools/demo.sh: --bin wants a folder (tools/demo.sh --help)" >&2; exit 2; }
      bin=$2
      shift ;;
    --shot)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "tools/demo.sh: --shot wants the PNG file to write (tools/demo.sh --help)" >&2; exit 2; }
      mode=window
      shot=$2
      shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "tools/demo.sh: unknown argument $1 (tools/demo.sh --help)" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "$bin" ]; then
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
fi
bin=$(cd "$bin" && pwd)
# How to name a program of bin/ to the user: as the pages in docs/ do for the build tree.
shown() {
  case $bin in
    "$top/build/bin") echo "build/bin/$1" ;;
    *) echo "$bin/$1" ;;
  esac
}

display=${DISPLAY:-}${WAYLAND_DISPLAY:-}
if [ "$mode" = auto ]; then
  if [ -n "$display" ]; then mode=window; else mode=tour; fi
fi

if [ "$mode" = tour ]; then
  if [ -z "$display" ]; then
    cat <<EOF
No display here (DISPLAY and WAYLAND_DISPLAY are not set), so the updater's window has nowhere
to show. To see it, run bash tools/demo.sh in a desktop session or over ssh -X (which sets
DISPLAY), or bash tools/demo.sh --window to open it on a virtual X server.
Instead, the same steps in this terminal, with the qm520 command:

EOF
  fi
  exec bash "$top/tools/demo-tour.sh" "$bin"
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
  cat <<EOF
Controller found at $attached: starting the updater on it.
After an update, Check Device shows "Error code = 121" until the controller is switched off and
on (or unplugged and plugged in again): then it runs the new firmware.
EOF
else
  mkdir -p "$top/build"
  cat <<EOF
No controller attached: starting the updater on an emulated one (firmware 1.1 at first; its
EEPROM is kept in build/demo-eeprom.bin, delete it to start again from 1.1).
After an update, Check Device shows "Error code = 121": the chip still runs the helper firmware
the update loaded. Power-cycle the emulated controller to boot the new firmware, from another
terminal:
    $(shown qm520-emu) --power-cycle
then Check Device shows the new version.
EOF
  # The updater finds its files beside itself. The installed packages put no image there (the
  # sample is firmware for the emulated controller alone), so for this emulated session the
  # updater runs from a private copy of its folder with the emulator's sample image added.
  updater=$(readlink -f "$bin/Qm520FirmwareUpdate")
  if [ ! -f "$(dirname "$updater")/QM520I2.iic" ]; then
    image=$bin/../share/qm520-emu/QM520I2.iic
    [ -f "$image" ] || { echo "tools/demo.sh: no sample image in $(dirname "$updater") nor in $bin/../share/qm520-emu (the package qm520-emu has it)" >&2; exit 1; }
    session=$(mktemp -d)
    trap 'rm -rf "$session"' EXIT
    cp "$updater" "$(dirname "$updater")/Vend_Ax.hex" "$image" "$session/"
    # The copy is not where its run path leads: the library it loads is named to it.
    library=$(ldd "$updater" | sed -n 's|.*libqmusb\.so\.1 => \(.*\)/libqmusb\.so\.1 .*|\1|p')
    [ -z "$library" ] || export LD_LIBRARY_PATH=$library${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    run=("$session/Qm520FirmwareUpdate")
  fi
  run=("$bin/qm520-emu" --eeprom "$top/build/demo-eeprom.bin" -- "${run[@]}")
fi
# Without a private folder to remove at the end, the demo becomes the program it starts.
launch() {
  if [ -n "${session:-}" ]; then "$@"; else exec "$@"; fi
}
if [ -n "$shot" ]; then
  # The picture is taken on a virtual X server of its own, whatever display there is, so that
  # no other window is in it.
  case $shot in /*) ;; *) shot=$PWD/$shot ;; esac
  : >"$shot" 2>/dev/null || { echo "tools/demo.sh: cannot write the picture to $shot" >&2; exit 1; }
  export QM520_DEMO_SHOT=$shot
  # A virtual X server is drawn on through xcb, whatever platform the environment names.
  export QT_QPA_PLATFORM=xcb
  launch xvfb-run -a -s "-screen 0 1024x768x24" bash "$top/tools/demo-shot.sh" "${run[@]}"
  exit
fi
echo "Close the window (Escape, Enter, Cancel, File > Exit or the close box), or press Ctrl-C here, to end."
if [ -z "$display" ]; then
  # xvfb-run picks a free display number and keeps its authority file private to this user: the
  # command printed names both, so that it works as pasted from another terminal of this user.
  # The screen has 24-bit colour: at xvfb-run's default depth of 8 bits, message boxes and menus
  # come out as black rectangles in a picture.
  echo "No display: the window opens on a virtual X server, which nothing shows."
  export QT_QPA_PLATFORM=xcb
  run=(xvfb-run -a -s "-screen 0 1024x768x24" sh -c 'echo "The virtual display is $DISPLAY. A picture of it, from another terminal: XAUTHORITY=$XAUTHORITY xwd -display $DISPLAY -root -silent | xwdtopnm | pnmtopng > window.png"; exec "$@"' sh "${run[@]}")
fi
launch "${run[@]}"
