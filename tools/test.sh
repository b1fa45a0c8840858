#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzzing run of the HEX reader.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

echo "== build and test"
BUILD_DIR="$top/build" "$top/tools/build.sh"
ctest --test-dir "$top/build" --output-on-failure -j"$jobs"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
BUILD_DIR="$top/build-sanitize" "$top/tools/build.sh" -DQM520_SANITIZE=ON
ctest --test-dir "$top/build-sanitize" --output-on-failure -j"$jobs"

if [ -f "$top/fuzz/CMakeLists.txt" ]; then
  echo "== fuzz the HEX reader briefly"
  cmake -S "$top" -B "$top/build-fuzz" -DQM520_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DQM520_BUILD_UPDATER=OFF -DQM520_BUILD_TESTS=OFF >/dev/null
  "$top/tools/fuzz.sh" "$top/build-fuzz" 20
fi
