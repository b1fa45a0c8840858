#!/usr/bin/env bash
# Runs the HEX reader's fuzzer from a fuzz build (tools/test.sh makes one) for SECONDS seconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-fuzz}
seconds=${2:-20}
cmake --build "$build" --target hex_record_fuzzer -j"$(nproc)" >/dev/null
mkdir -p "$build/corpus"
"$build/bin/hex_record_fuzzer" -max_total_time="$seconds" "$build/corpus" "$top/fuzz/corpus/hex_record" 2>&1 | tail -n 3
