#!/usr/bin/env bash
# qm520 update as a user times it: the whole command
#   qm520-emu --eeprom-timing --i2c-khz K -- qm520 update --image IMAGE
# for a table of image sizes at 400 and 100 kHz, each against what the EEPROM part itself needs
# for that image with 64-byte blocks, computed here: ceil(size/64) page writes of 5 ms, plus the
# bytes on the I2C bus at nine clocks a byte (written: the image and, per block, the control byte
# and two address bytes; read: the image and the read's four addressing bytes). Target: at most
# 1.5 times that. Each image is `qm520-emu --write-image` of that size, its C2 config byte asking
# for the clock measured (bit 0: 400 kHz), as a board's image would; the emulated controller's
# firmware leaves --i2c-khz in I2CTL for the helper. Beside each time, where it goes, from a run of
# the same command with -v whose lines are stamped as they come: the runner and qm520 starting
# and checking the files (start), the image trial (trial), finding the controller (find), the
# lock, the test open and the RAM load of the helper (load), the helper's identity, the blocks
# written and the body read back (write), the verify pass (verify), and qm520 and the runner
# ending (end); and, once, what the runner costs with `true` for its program.
# Usage: qm520_update_sizes_bench [SIZE...]   (default: 41 256 1000 4096 5555 16384 40001 65535)
set -euo pipefail
bin=$(cd "$(dirname "$0")" && pwd)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(41 256 1000 4096 5555 16384 40001 65535)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The part's limit for an image of $1 bytes at $2 kHz, in ms.
part_limit() {
  awk -v size="$1" -v khz="$2" 'BEGIN {
    blocks = int((size + 63) / 64)
    written = size + 3 * blocks
    read = size + 4
    printf "%.1f", blocks * 5 + (written + read) * 9 / khz
  }'
}

# A well-formed image of $1 bytes whose config byte asks for $2 kHz, written to $3.
make_image() {
  "$bin/qm520-emu" --write-image "$3" --image-size "$1"
  local config
  config=$(od -An -j7 -N1 -tu1 "$3" | tr -d ' ')
  if [ "$2" = 400 ]; then config=$((config | 1)); else config=$((config & ~1)); fi
  printf "\\x$(printf %02x "$config")" | dd of="$3" bs=1 seek=7 conv=notrunc status=none
}

elapsed_ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }

# The plain command, timed whole; its ms on stdout.
timed_update() {
  local start end
  start=$EPOCHREALTIME
  if ! "$bin/qm520-emu" --eeprom-timing --i2c-khz "$1" -- "$bin/qm520" update --image "$2" >"$work/out" 2>&1; then
    echo "qm520 update --image $2 at $1 kHz failed:" >&2
    cat "$work/out" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  grep -q '^Device Verified' "$work/out" || { echo "the update did not verify:" >&2; cat "$work/out" >&2; exit 1; }
  elapsed_ms "$start" "$end"
}

# The same command with -v, each line stamped as it comes; the phases' ms on stdout:
# start trial find load write verify end.
split_update() {
  local start
  start=$EPOCHREALTIME
  { "$bin/qm520-emu" --eeprom-timing --i2c-khz "$1" -- "$bin/qm520" update -v --image "$2" 2>&1 || true; } |
    while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$work/stamped"
  local end=$EPOCHREALTIME
  awk -v start="$start" -v end="$end" '
    function at(pattern,    i) { for (i = 1; i <= n; ++i) if (text[i] ~ pattern) return when[i]; return -1 }
    { ++n; when[n] = $1; $1 = ""; text[n] = substr($0, 2) }
    END {
      t[0] = start
      t[1] = at("^qm520: helper firmware ")
      t[2] = at("^qm520: .* (enumerates as|did not connect|connected)")
      t[3] = at("^qm520: instance ")
      t[4] = at("^Vend_Ax loaded")
      t[5] = at("^Done writing")
      t[6] = at("^Device Verified")
      t[7] = end
      for (i = 1; i <= 7; ++i) if (t[i] < 0) { print "missing"; exit }
      for (i = 1; i <= 7; ++i) printf "%.1f ", (t[i] - t[i - 1]) * 1000
      print ""
    }' "$work/stamped"
}

runner_start=$EPOCHREALTIME
"$bin/qm520-emu" --eeprom-timing -- true
runner_ms=$(elapsed_ms "$runner_start" "$EPOCHREALTIME")
echo "qm520 update under qm520-emu --eeprom-timing, whole commands; the runner alone (true): $runner_ms ms"
printf '%6s %4s %9s %9s %6s | %6s %6s %6s %6s %8s %7s %5s  (-v run, ms)\n' \
  size kHz "time ms" "part ms" ratio start trial find load write verify end
for khz in 400 100; do
  first_met=""
  for size in "${sizes[@]}"; do
    make_image "$size" "$khz" "$work/image.iic"
    ms=$(timed_update "$khz" "$work/image.iic")
    limit=$(part_limit "$size" "$khz")
    ratio=$(awk -v a="$ms" -v b="$limit" 'BEGIN { printf "%.2f", a / b }')
    read -r -a phase <<<"$(split_update "$khz" "$work/image.iic")"
    [ ${#phase[@]} -eq 7 ] || { echo "the -v run's lines were not all there:" >&2; cat "$work/stamped" >&2; exit 1; }
    printf '%6d %4d %9.1f %9.1f %6.2f | %6.1f %6.1f %6.1f %6.1f %8.1f %7.1f %5.1f\n' \
      "$size" "$khz" "$ms" "$limit" "$ratio" "${phase[@]}"
    if awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }'; then
      [ -n "$first_met" ] || first_met=$size
    else
      first_met=""
    fi
  done
  if [ -n "$first_met" ]; then
    echo "  at $khz kHz: within 1.5 from $first_met bytes up (of the sizes above)"
  else
    echo "  at $khz kHz: the largest size above is over 1.5"
  fi
done
