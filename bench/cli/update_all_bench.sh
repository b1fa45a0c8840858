#!/usr/bin/env bash
# qm520 update --all on eight emulated controllers against the same on one, in alternating
# rounds of this one run: each round times the update inside its runner (the runner's own start
# left out), one controller, then eight. Prints the medians and their ratio (target: eight at
# most 1.5 times one). The image is a well-formed 0xC2 image of about 16 KiB (the ids of the
# shipped QM520I2.iic, 16 load records of 1023 bytes), or IMAGE.
# Usage: qm520_update_all_bench [rounds] [IMAGE]
set -euo pipefail
bin=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

image=${2:-}
if [ -z "$image" ]; then
  image=$work/image.iic
  head -c 8 "$bin/QM520I2.iic" >"$image"
  for record in $(seq 0 15); do
    address=$((record * 1023))
    printf "\\x03\\xff\\x$(printf %02x $((address >> 8)))\\x$(printf %02x $((address & 255)))" >>"$image"
    head -c 1023 /dev/urandom >>"$image"
  done
  printf '\x80\x01\xe6\x00\x00' >>"$image"
fi

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One timed update --all under a runner with $1 controllers; its nanoseconds go to $2.
timed_all() {
  "$bin/qm520-emu" --controllers "$1" -- bash -c '
    start=$(date +%s%N)
    "$1" update --all --image "$2" >"$3.out" 2>"$3.err" || { echo "update --all failed:" >&2; cat "$3.out" >&2; exit 1; }
    echo $(( $(date +%s%N) - start ))' sh "$bin/qm520" "$image" "$work/last" >>"$2"
}

: >"$work/one"; : >"$work/eight"
for _ in $(seq "$rounds"); do
  timed_all 1 "$work/one"
  timed_all 8 "$work/eight"
done
[ "$(grep -c '  ok  ' "$work/last.out")" -eq 8 ] || { echo "not every controller was updated:" >&2; cat "$work/last.out" >&2; exit 1; }
one=$(median <"$work/one")
eight=$(median <"$work/eight")
awk -v one="$one" -v eight="$eight" -v rounds="$rounds" -v bytes="$(stat -c %s "$image")" 'BEGIN {
  printf "qm520 update --all, %d-byte image (median of %d rounds):\n", bytes, rounds
  printf "  one controller     %8.1f ms\n", one / 1e6
  printf "  eight controllers  %8.1f ms   ratio %.2f (target at most 1.5)\n", eight / 1e6, eight / one
}'
