#!/usr/bin/env bash
# Takes the picture of the updater's main dialog on Windows, as Wine shows it on a virtual X
# display against an emulated controller with firmware 1.2: docs/main-dialog-wine.png.
# Builds the 32-bit Windows binaries first (tools/build-windows.sh) when they are missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-windows}/i686
output=${1:-$top/docs/main-dialog-wine.png}

if [ ! -f "$build/bin/updater_window_capture.exe" ]; then
  BUILD_DIR=$(dirname "$build") ARCHS=i686 "$top/tools/build-windows.sh"
fi
command -v Xvfb >/dev/null || "$top/tools/setup.sh"
# Wine's own fonts draw the caption's buttons (Marlett) and its dialog font.
if ! dpkg-query -W -f='${Status}' fonts-wine 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends fonts-wine
fi

# A prefix of its own with Wine's X11 driver, which draws the window frames itself (there is
# no window manager on the virtual display).
prefix=$(dirname "$build")/wine-x11
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1

if [ ! -f "$prefix/.qm520-ready" ]; then
  echo "Making the Wine prefix $prefix"
  mkdir -p "$prefix"
  wineboot -u >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.qm520-ready"
fi

(cd "$build/bin" && timeout 60 wine updater_window_capture.exe "$(winepath -w "$work/main.bmp")")
wineserver -w
python3 "$top/tools/bmp-to-png.py" "$work/main.bmp" "$output"
echo "Wrote $output"
