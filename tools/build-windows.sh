#!/usr/bin/env bash
# Cross-builds the Windows binaries (qmUSB.dll, its import library, the tests) for 32-bit and
# 64-bit Windows into build-windows/i686/ and build-windows/x86_64/, installing what is missing.
# The updater is built even in a folder configured without it before. Extra arguments go to
# cmake; ARCHS="i686" limits the build to one architecture. Both builds' tests share one Wine
# prefix, build-windows/wine-prefix (a 64-bit prefix runs both).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_DIR:-$top/build-windows}
"$top/tools/setup-windows.sh"
for arch in ${ARCHS:-i686 x86_64}; do
  cmake -S "$top" -B "$out/$arch" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DQM520_WINE_PREFIX="$out/wine-prefix" -DQM520_BUILD_UPDATER=ON "$@" >/dev/null
  cmake --build "$out/$arch" -j"${JOBS:-$(nproc)}"
done
