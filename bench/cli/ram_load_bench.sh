#!/usr/bin/env bash
# qm520's RAM load against fxload's, each a whole process under one emulated controller, in
# alternating rounds, on the same file: an 8 KiB helper in 512 records of 16 bytes (our helper's
# code, padded). The target (2) is held against qm520's load alone: qm520_ram_load_pass runs,
# in a process of its own, what qm520 update and verify do up to the CPU's release (the lookup,
# the node check, the lock, the update's flag, the reply mark, the test open and the merged
# writes), with qm520's own code; fxload loads with `-t fx2lp -I`. Each round times ten
# processes of each; the ratio is the median of the rounds' own ratios, and the last line says
# whether it is within the target. Beside it, for where the time goes:
# - `qm520 verify` of a 16-byte image, a whole qm520 command: its option parse and the files'
#   staging before the load, and after it the reopen, the helper's identity request and a read;
# - the floor under the load: a plain libusb program sending the same requests
#   (qm520_libusb_ram_load: libusb's lookup, open and transfers, without qm520's lock, mark,
#   update flag and checks, and in C);
# - qm520 verify with the shipped helper (its own records, fewer and in sdcc's order);
# - what any process costs under the emulator (`true`, and `qm520 --version`: loading and
#   starting qm520 before it looks at anything);
# - the updater's passes alone (qm520_passes_baseline), which load one request per record as
#   the dialog does.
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

# The helper: our helper's records laid into 8 KiB of 0xFF, written as 512 16-byte records.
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

: >"$work/fxload" ; : >"$work/qm520" ; : >"$work/small" ; : >"$work/dialog" ; : >"$work/ratio"
: >"$work/true" ; : >"$work/version" ; : >"$work/floor" ; : >"$work/floor_ratio"
: >"$work/pass" ; : >"$work/pass_ratio"
mkdir "$work/files"
cp "$work/helper.hex" "$work/files/Vend_Ax.hex"
cp "$work/image.iic" "$work/files/QM520I2.iic"
# Times $runs processes of a command, their output dropped; the mean per process in ns.
per_process() {
  local start
  start=$(now)
  for _ in $(seq $runs); do "$@" >/dev/null; done
  echo $(( ($(now) - start) / runs ))
}
verify() {
  "$bin/qm520" verify -q --helper "$1" --image "$work/image.iic" 2>/dev/null \
    || { echo "qm520 verify did not verify" >&2; exit 1; }
}
passes() { "$bin/qm520_passes_baseline" "$work/files/" || { echo "the passes did not verify" >&2; exit 1; }; }
floor() { "$bin/qm520_libusb_ram_load" "$work/helper.hex" || { echo "the libusb load failed" >&2; exit 1; }; }
load_pass() { "$bin/qm520_ram_load_pass" "$work/files/" || { echo "qm520's load did not go through" >&2; exit 1; }; }
bare=$(type -P true)
for _ in $(seq "$rounds"); do
  fx=$(per_process fxload -t fx2lp -D "/$node" -I "$work/helper.hex" 2>/dev/null)
  load=$(per_process load_pass)
  echo "$load" >>"$work/pass"
  awk -v fx="$fx" -v load="$load" 'BEGIN { printf "%.4f\n", load / fx }' >>"$work/pass_ratio"
  qm=$(per_process verify "$work/helper.hex")
  echo "$fx" >>"$work/fxload"
  echo "$qm" >>"$work/qm520"
  awk -v fx="$fx" -v qm="$qm" 'BEGIN { printf "%.4f\n", qm / fx }' >>"$work/ratio"
  floor=$(per_process floor)
  echo "$floor" >>"$work/floor"
  awk -v fx="$fx" -v floor="$floor" 'BEGIN { printf "%.4f\n", floor / fx }' >>"$work/floor_ratio"
  per_process verify "$bin/Vend_Ax.hex" >>"$work/small"
  per_process "$bare" >>"$work/true"
  per_process "$bin/qm520" --version >>"$work/version"
  per_process passes >>"$work/dialog"
done
fx=$(median <"$work/fxload")
load=$(median <"$work/pass")
ratio=$(median <"$work/pass_ratio")
low=$(sort -n "$work/pass_ratio" | head -n 1)
high=$(sort -n "$work/pass_ratio" | tail -n 1)
qm=$(median <"$work/qm520")
verify_ratio=$(median <"$work/ratio")
floor=$(median <"$work/floor")
floor_ratio=$(median <"$work/floor_ratio")
small=$(median <"$work/small")
dialog=$(median <"$work/dialog")
bare=$(median <"$work/true")
version=$(median <"$work/version")
awk -v fx="$fx" -v load="$load" -v verify_ratio="$verify_ratio" -v qm="$qm" -v ratio="$ratio" -v low="$low" -v high="$high" -v small="$small" \
    -v floor="$floor" -v floor_ratio="$floor_ratio" -v dialog="$dialog" -v bare="$bare" -v version="$version" -v shipped="$(grep -c '^:.\{6\}00' "$bin/Vend_Ax.hex")" -v rounds="$rounds" -v runs="$runs" 'BEGIN {
  printf "RAM load of an 8 KiB helper in 512 records, one process each (median of %d rounds of %d):\n", rounds, runs
  printf "  fxload -t fx2lp -I                %8.2f ms\n", fx / 1e6
  printf "  qm520'"'"'s load (qm520_ram_load_pass)%8.2f ms   ratio %.2f (rounds %.2f to %.2f; target at most 2)\n", load / 1e6, ratio, low, high
  printf "  qm520 verify (16-byte image)      %8.2f ms   ratio %.2f (a whole command: the load, the reopen, the helper'"'"'s identity, a read)\n", qm / 1e6, verify_ratio
  printf "  libusb alone, the same requests   %8.2f ms   ratio %.2f (the floor under verify; qm520 verify is %.2f times it)\n", floor / 1e6, floor_ratio, qm / floor
  printf "  verify, the shipped helper        %8.2f ms   ratio %.2f (%d records)\n", small / 1e6, small / fx, shipped
  printf "  qm520 --version                   %8.2f ms   (loading and starting qm520, nothing looked at)\n", version / 1e6
  printf "  true                              %8.2f ms   (any process under the emulator)\n", bare / 1e6
  printf "  the passes, a record a request    %8.2f ms   ratio %.2f (the dialog'"'"'s load, and a 16-byte write and read)\n", dialog / 1e6, dialog / fx
  printf "qm520'"'"'s RAM load is %s 2x of fxload'"'"'s: ratio %.2f\n", (ratio <= 2 ? "within" : "NOT within"), ratio
}'
