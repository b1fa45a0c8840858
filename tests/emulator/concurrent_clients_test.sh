#!/usr/bin/env bash
# Eight programs at once on one emulated controller, a few trials of each kind: the plain libusb
# echo_client (a libusb context, device file and claim per exchange) and, when given, `qm520 echo`
# (a process per exchange). No process may crash or fail, and every reply must be the caller's
# own. bench/emulator/concurrent_soak.sh runs the long version. Then the runner's program ends
# while others it started still run.
# Usage: concurrent_clients_test.sh RUNNER ECHO_CLIENT [QM520]
set -u
runner=$1 echo_client=$2 qm520=${3:-}
batch=$(dirname "$0")/concurrent_batch.sh
failures=0

trials() {  # trials KIND PROGRAM EXCHANGES
  local trial output
  for trial in 1 2 3; do
    output=$("$runner" -- bash "$batch" "$1" 8 "$3" "$2" 2>&1)
    local status=$?
    if [ $status -eq 0 ] && grep -q '^processes ' <<<"$output"; then
      echo "PASS: $1 trial $trial: $(head -n 1 <<<"$output")"
    else
      echo "FAIL: $1 trial $trial (status $status):"
      sed 's/^/  /' <<<"$output"
      failures=$((failures + 1))
    fi
  done
}

# The runner's program ends while the programs it started still talk to the controllers: the
# runner ends with the program's status all the same, and takes its testbed folder with it.
teardown() {
  local trial folder_file status
  folder_file=$(mktemp)
  for trial in 1 2 3 4 5; do
    "$runner" -- sh -c 'echo "$UMOCKDEV_DIR" >"$1"; for c in 1 2 3 4 5 6 7 8; do "$2" 1000 $c >/dev/null 2>&1 & done
                        sleep 0.2; exit 5' sh "$folder_file" "$echo_client" >/dev/null 2>&1
    status=$?
    if [ $status -eq 5 ] && [ -s "$folder_file" ] && [ ! -e "$(cat "$folder_file")" ]; then
      echo "PASS: teardown trial $trial"
    else
      echo "FAIL: teardown trial $trial: the runner ended with $status; its folder $(cat "$folder_file")" \
           "$([ -e "$(cat "$folder_file")" ] && echo "is still there" || echo "is gone")"
      failures=$((failures + 1))
    fi
  done
  rm -f "$folder_file"
}

trials plain "$echo_client" 5
[ -n "$qm520" ] && trials qm520 "$qm520" 3
teardown
[ $failures -eq 0 ] && { echo "concurrent clients: all trials passed"; exit 0; }
echo "concurrent clients: $failures trials failed"
exit 1
