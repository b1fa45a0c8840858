#!/usr/bin/env bash
# Builds and runs every libFuzzer target of a fuzz build (tools/test.sh makes one) for SECONDS
# seconds each, one after the other. A target is any build target named NAME_fuzzer; its seeds
# are fuzz/corpus/NAME and the bytes of the annotated hexadecimal in fuzz/seeds/NAME/*.txt (when
# there), and what it learns is kept in BUILD/corpus/NAME for the next run. One line per
# target: its runs, seconds and executions per second. A target that finds a fault leaves the
# input in BUILD/findings/NAME/ and the end of its output in BUILD/fuzz-NAME.log; the script
# then ends with status 1 after running the others.
#
# Usage: tools/fuzz.sh [BUILD [SECONDS [NAME...]]]   (NAME: only these targets)
# FUZZ_FLAGS adds libFuzzer options to every run, e.g. FUZZ_FLAGS="-runs=10000000" (a run then
# ends at whichever limit comes first).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-fuzz}
seconds=${2:-20}
shift $(($# < 2 ? $# : 2))

if [ $# -gt 0 ]; then
  names=("$@")
else
  # Makefiles list "... NAME_fuzzer", Ninja "NAME_fuzzer: phony".
  mapfile -t names < <(cmake --build "$build" --target help |
    grep -oE '(^|[ .])[A-Za-z0-9_]+_fuzzer\b' | grep -oE '[A-Za-z0-9_]+_fuzzer' | sed 's/_fuzzer$//' | sort -u)
fi
if [ ${#names[@]} -eq 0 ]; then
  echo "no fuzz targets in $build (configure it with -DQM520_FUZZ=ON)" >&2
  exit 1
fi

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
targets=()
for name in "${names[@]}"; do targets+=("${name}_fuzzer"); done
cmake --build "$build" --target "${targets[@]}" -j"$jobs" >/dev/null

failed=()
for name in "${names[@]}"; do
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  log=$build/fuzz-$name.log
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "$top/fuzz/corpus/$name" ] && seeds=("$top/fuzz/corpus/$name")
  # Seeds that are machine code are kept as annotated hexadecimal text (fuzz/seeds/NAME/*.txt)
  # and made into bytes here.
  if [ -d "$top/fuzz/seeds/$name" ]; then
    made=$build/seeds/$name
    rm -rf "$made"
    mkdir -p "$made"
    for text in "$top/fuzz/seeds/$name"/*.txt; do
      sed 's/#.*//' "$text" | xxd -r -p >"$made/$(basename "$text" .txt)"
    done
    seeds+=("$made")
  fi
  status=0
  # shellcheck disable=SC2086 # FUZZ_FLAGS is a list of options
  "$build/bin/${name}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" ${FUZZ_FLAGS:-} "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  done_line=$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true)
  if [ "$status" -eq 0 ]; then
    echo "$name: ${done_line:-Done ${runs:-?} runs}, ${rate:-?} exec/s, nothing found"
  else
    echo "$name: FOUND A FAULT after ${runs:-?} runs (exit status $status); input in $findings, output in $log"
    grep -E 'invariant broken|ERROR: |SUMMARY: |^artifact_prefix|Test unit written' "$log" | head -n 8 || true
    failed+=("$name")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "faults found by: ${failed[*]}"; exit 1; }
