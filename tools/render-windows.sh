#!/bin/bash
# Renders each window and box of Qm520FirmwareUpdate to PNG on Qt's offscreen platform, against
# an emulated controller: the main dialog with and without a controller, its menus and window
# menu, About, Help, Check Device, the F1 message, an update's states and its messages.
#   tools/render-windows.sh [BUILD_DIR] [OUTPUT_DIR]
# BUILD_DIR defaults to build (configured and built here when it lacks the renderer);
# OUTPUT_DIR defaults to docs/ of the source tree.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
output_dir=${2:-$source_dir/docs}

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$source_dir" -B "$build_dir" -G "Unix Makefiles"
fi
cmake --build "$build_dir" -j"$(nproc)" --target updater_window_renderer

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" QM520_USB_TIMEOUT_MS=400 \
  ASAN_OPTIONS=detect_leaks=0 "$build_dir/bin/updater_window_renderer" "$output_dir"
