#!/usr/bin/env bash
# qm520's RAM load against fxload's, each a whole process under one emulated controller, in
# alternating rounds, on the same file: an 8 KiB helper in 512 records of 16 bytes (the stand-in
# helper's code, padded). qm520 loads it with `verify` of a 16-byte image (the load, one identity
# request, one read); fxload with `-t fx2lp -I`. Prints the medians and their ratio, and qm520's
# own cost with the stand-in's 4-record helper (what the 512 records add is the difference), and
# the updater's passes alone (qm520_passes_baseline), which load one request per record as the
# dialog does.
# Usage: qm520_ram_load_bench [rounds]
set -euo pipefail
bin=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-15}
if [ -z "${UMOCKDEV_DIR:-}" ]; then
  exec "$bin/qm520-emu" -- bash "$0" "$rounds"
fi
command -v fxload >/dev/null || { echo "fxload is not installed (Debian package fxload)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=10  # processes per round

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The helper: the stand-in's records laid into 8 KiB of 0xFF, written as 512 16-byte records.
python3 - "$bin/Vend_Ax.hex" "$work/helper.hex" <<'PY'
import sys
data = bytearray(b"\xff" * 8192)
for line in open(sys.argv[1]):
    line = line.strip()
    length, address, kind = int(line[1:3], 16), int(line[3:7], 16), int(line[7:9], 16)
    if kind != 0:
        break
    data[address:address + length] = bytes.fromhex(line[9:9 + 2 * length])
with open(sys.argv[2], "w") as out:
    for address in range(0, len(data), 16):
        record = bytes([16, address >> 8, address & 0xFF, 0]) + data[address:address + 16]
        out.write(":%s%02X\n" % (record.hex().upper(), -sum(record) & 0xFF))
    out.write(":00000001FF\n")
PY
# A 16-byte image that matches the controller's EEPROM, so that verify ends as verified.
"$bin/qm520-emu" --write-image "$work/full.iic" --firmware-version 1.1
head -c 16 "$work/full.iic" >"$work/image.iic"
node=$(cd "$UMOCKDEV_DIR" && ls dev/bus/usb/*/* | head -n 1)

: >"$work/fxload" ; : >"$work/qm520" ; : >"$work/small" ; : >"$work/dialog"
mkdir "$work/files"
cp "$work/helper.hex" "$work/files/Vend_Ax.hex"
cp "$work/image.iic" "$work/files/QM520I2.iic"
for _ in $(seq "$rounds"); do
  start=$(now)
  for _ in $(seq $runs); do fxload -t fx2lp -D "/$node" -I "$work/helper.hex" 2>/dev/null; done
  echo $(( ($(now) - start) / runs )) >>"$work/fxload"
  start=$(now)
  for _ in $(seq $runs); do
    "$bin/qm520" verify -q --helper "$work/helper.hex" --image "$work/image.iic" 2>/dev/null \
      || { echo "qm520 verify did not verify" >&2; exit 1; }
  done
  echo $(( ($(now) - start) / runs )) >>"$work/qm520"
  start=$(now)
  for _ in $(seq $runs); do
    "$bin/qm520" verify -q --helper "$bin/Vend_Ax.hex" --image "$work/image.iic" 2>/dev/null \
      || { echo "qm520 verify did not verify" >&2; exit 1; }
  done
  echo $(( ($(now) - start) / runs )) >>"$work/small"
  start=$(now)
  for _ in $(seq $runs); do
    "$bin/qm520_passes_baseline" "$work/files/" || { echo "the passes did not verify" >&2; exit 1; }
  done
  echo $(( ($(now) - start) / runs )) >>"$work/dialog"
done
fx=$(median <"$work/fxload")
qm=$(median <"$work/qm520")
small=$(median <"$work/small")
dialog=$(median <"$work/dialog")
awk -v fx="$fx" -v qm="$qm" -v small="$small" -v dialog="$dialog" -v rounds="$rounds" -v runs="$runs" 'BEGIN {
  printf "RAM load of an 8 KiB helper in 512 records, one process each (median of %d rounds of %d):\n", rounds, runs
  printf "  fxload -t fx2lp -I          %8.2f ms\n", fx / 1e6
  printf "  qm520 verify (16-byte image) %7.2f ms   ratio %.2f (target at most 2)\n", qm / 1e6, qm / fx
  printf "  the same, 4-record helper    %7.2f ms   ratio %.2f (qm520 itself: libusb, checks, three opens)\n", small / 1e6, small / fx
  printf "  the passes, a record a request %6.2f ms   ratio %.2f (the dialog'"'"'s load, and a 16-byte write and read)\n", dialog / 1e6, dialog / fx
}'
