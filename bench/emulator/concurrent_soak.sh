#!/usr/bin/env bash
# Many programs at once on one emulated controller, trial after trial: each trial a runner of
# its own with CLIENTS programs opening, calling and closing at once (tests/emulator's
# concurrent_batch.sh), with the plain libusb echo_client and with `qm520 echo`. Prints the
# counts of each kind over all trials; exits 1 when any process crashed, failed or got a reply
# that was not its own.
# Usage: concurrent_soak.sh BIN_FOLDER [TRIALS [CLIENTS [EXCHANGES]]]   (default 50 8 20)
# The first lines of each trial that went wrong are shown, of the first three such trials.
set -u
[ $# -ge 1 ] || { echo "usage: concurrent_soak.sh BIN_FOLDER [TRIALS [CLIENTS [EXCHANGES]]]" >&2; exit 2; }
bin=$1 trials=${2:-50} clients=${3:-8} exchanges=${4:-20}
batch=$(cd "$(dirname "$0")/../../tests/emulator" && pwd)/concurrent_batch.sh
# A sanitized build's programs run under the runner's LD_PRELOAD.
export ASAN_OPTIONS=${ASAN_OPTIONS:-verify_asan_link_order=0:detect_leaks=0}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0

show() { head -n 8 "$log" | sed 's/^/    /'; }

soak() {  # soak KIND PROGRAM EXCHANGES
  local kind=$1 program=$2 per=$3 trial line bad=0 runner_bad=0
  local processes=0 done_exchanges=0 crashed=0 failed=0 not_own=0
  local start=$SECONDS
  for trial in $(seq "$trials"); do
    "$bin/qm520-emu" -- bash "$batch" "$kind" "$clients" "$per" "$program" >"$log" 2>&1
    local code=$?
    line=$(grep '^processes ' "$log")
    if [ -z "$line" ]; then
      runner_bad=$((runner_bad + 1))
      [ $runner_bad -le 3 ] && { echo "  trial $trial: the runner ended with $code and no counts:"; show; }
      continue
    fi
    if [ $code -ne 0 ]; then
      bad=$((bad + 1))
      [ $bad -le 3 ] && { echo "  trial $trial:"; show; }
    fi
    set -- $line
    processes=$((processes + $2)) done_exchanges=$((done_exchanges + $4)) crashed=$((crashed + $6))
    failed=$((failed + $8)) not_own=$((not_own + ${10}))
  done
  printf '%-12s %d trials of %d at once: %d processes, %d exchanges; crashed %d, failed %d, not own %d;' \
    "$kind" "$trials" "$clients" "$processes" "$done_exchanges" "$crashed" "$failed" "$not_own"
  printf ' trials with a fault %d, runner failures %d (%d s)\n' "$bad" "$runner_bad" $((SECONDS - start))
  [ $bad -eq 0 ] && [ $runner_bad -eq 0 ] || status=1
}

soak plain "$bin/echo_client" "$exchanges"
# One process per exchange: fewer exchanges per client keep the trial short.
soak qm520 "$bin/qm520" $(( (exchanges + 1) / 2 ))
exit $status
