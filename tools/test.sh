#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzzing run of the HEX reader.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
passed=0
# Runs one build's tests; a failure ends the script (pipefail), a pass adds to the count.
run_tests() {
  local log count
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure -j"$jobs" | tee "$log"
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")
  passed=$((passed + ${count:-0}))
  rm -f "$log"
}

echo "== build and test"
BUILD_DIR="$top/build" "$top/tools/build.sh"
run_tests "$top/build"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
BUILD_DIR="$top/build-sanitize" "$top/tools/build.sh" -DQM520_SANITIZE=ON
run_tests "$top/build-sanitize"

if [ -f "$top/fuzz/CMakeLists.txt" ]; then
  echo "== fuzz the HEX reader briefly"
  cmake -S "$top" -B "$top/build-fuzz" -DQM520_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DQM520_BUILD_UPDATER=OFF -DQM520_BUILD_TESTS=OFF >/dev/null
  "$top/tools/fuzz.sh" "$top/build-fuzz" 20
fi

echo "$passed passed, 0 failed"
