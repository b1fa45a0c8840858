#!/usr/bin/env bash
# qm520 update cut off at every point, from the command line as a bench runs it: the emulated
# controller (qm520-emu) with our helper firmware on its core, its EEPROM carried from run to run
# in an --eeprom file (each run a power cycle). For each image and each write order:
#   unplug  every N of --unplug-after over a whole update (the helper load's 0xA0 writes, the
#           helper's identity request, each EEPROM write, the read-back, the marker, the verify);
#   cut     every write step N of --cut-in-write (each byte the EEPROM acknowledges and each write
#           cycle), with seed 0, and at the steps that tear (write cycles, and every step with
#           --glitched-stop) with a few more seeds;
# then what the controller became (qm520 list, qm520 query, qm520 verify, byte 0), one more
# qm520 update (with the EEPROM-disconnect jumper when the chip stays off the bus), and the
# firmware after it. Then the same over three controllers with qm520 update --all, one of them
# faulty. It prints a table of outcomes and one line per fault; exit status 1 when there is one.
#
#   tools/cut_sweep.sh [--bin DIR] [--sizes "256 1024"] [--seeds "0 35 202"] [--jobs N] [--quick]
#
# The 256 size is the shipped sample (DIR/QM520I2.iic); other sizes are made with
# qm520-emu --write-image. --quick takes every 7th point. It takes minutes (docs/developing.md).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$here/build/bin
sizes="256 1024"
seeds="0 35 202"
jobs=4
stride=1
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --quick) stride=7; shift ;;
    *) echo "usage: $0 [--bin DIR] [--sizes \"256 1024\"] [--seeds \"0 35 202\"] [--jobs N] [--quick]" >&2; exit 2 ;;
  esac
done
# The programs find their libraries beside them, wherever DIR was copied to.
export LD_LIBRARY_PATH=$bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
emu=$bin/qm520-emu
qm520=$bin/qm520
helper=$bin/Vend_Ax.hex
for f in "$emu" "$qm520" "$helper" "$bin/QM520I2.iic"; do
  [ -e "$f" ] || { echo "$0: $f is missing (build first: tools/build.sh)" >&2; exit 2; }
done
work=$(mktemp -d)
mkdir "$work/looks"
trap 'rm -rf "$work"' EXIT
export emu qm520 helper work
limit=60  # seconds any one run may take before it counts as hung

# What the controller became after a cut: DIR EEPROM IMAGE ORDER SIZE WHOLE [all]. Prints
# boots-as, query's exit, verify's exit, the next update's exit, what recovered it, faults.
look_at() {
  local dir=$1 ee=$2 image=$3 order=$4 size=$5 whole=$6 fault="" flags=() many=() all=()
  [ "$order" = dialog ] && flags=(--dialog-order)
  [ -n "${7:-}" ] && { many=(--controllers 3); all=(--all); }
  run() { timeout -k 5 "$limit" "$@"; }

  # What it boots as.
  run "$emu" --eeprom "$ee" -- "$qm520" --usb-timeout 500 list >"$dir/list.out" 2>"$dir/list.err"
  local boots
  if grep -q "no controller attached" "$dir/list.out" "$dir/list.err"; then
    boots=off-bus
    grep -q "enumeration failed" "$dir/list.err" || boots=off-bus-silent
  elif grep -q "firmware unknown" "$dir/list.out"; then
    boots=bare
  else
    boots=$(sed -n 's/.*firmware \([0-9.]*\).*/fw\1/p' "$dir/list.out" | head -n 1)
    [ -n "$boots" ] || boots="?$(head -c 60 "$dir/list.out" "$dir/list.err" | tr -s '\n\t' '  ')"
  fi
  run "$emu" --eeprom "$ee" -- "$qm520" --usb-timeout 500 query >"$dir/query.out" 2>"$dir/query.err"
  local query=$?
  run "$emu" --eeprom "$ee" -- "$qm520" verify --helper "$helper" --image "$image" >/dev/null 2>"$dir/verify.err"
  local verify=$?
  [ $verify -eq 0 ] && [ $whole -eq 0 ] && fault+="false-verify-by-verify;"
  [ $verify -ne 0 ] && [ $whole -eq 1 ] && [ "$boots" != off-bus ] && fault+="verify-refuses-whole-image;"
  [ $verify -eq 124 ] || [ $query -eq 124 ] && fault+="hang;"

  # One more update, then the firmware it leaves.
  run "$emu" "${many[@]}" --eeprom "$ee" -- "$qm520" update "${all[@]}" --helper "$helper" --image "$image" "${flags[@]}" \
    >"$dir/again.out" 2>"$dir/again.err"
  local again=$? recovered=update
  if [ $again -ne 0 ]; then
    [ "$order" = default ] && fault+="recovery-failed($again);"
    [ $again -eq 124 ] && fault+="hang;"
    run "$emu" --eeprom-disconnect "${many[@]}" --eeprom "$ee" -- "$qm520" update "${all[@]}" --helper "$helper" \
      --image "$image" "${flags[@]}" >"$dir/jumper.out" 2>"$dir/jumper.err"
    if [ $? -eq 0 ]; then recovered=jumper; else recovered=lost; fault+="jumper-failed;"; fi
  fi
  run "$emu" --eeprom "$ee" -- "$qm520" --usb-timeout 500 query >"$dir/final.out" 2>&1
  local final
  final=$(sed -n 's/^Firmware Version: //p' "$dir/final.out")
  [ "$final" = "$(cat "$work/version-$size")" ] || fault+="final-firmware-${final:-none};"
  [ "$order" = default ] && [ "$boots" = off-bus ] && fault+="default-order-off-bus;"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$boots" "$query" "$verify" "$again" "$recovered" "${fault:-none}"
}
export -f look_at

# An unplug and the next update in one run of the emulator, as on a bench whose machine keeps
# running: whatever the cut update left behind (a lock, a reply mark) must not stop the next.
# ORDER SIZE N. Prints the case's line.
session_case() {
  local order=$1 size=$2 n=$3 flags=() fault="" out
  [ "$order" = dialog ] && flags=(--dialog-order)
  local image=$work/image-$size.iic ee=$work/session-$order-$size-$n.bin
  cp "$work/old.bin" "$ee"
  out=$(timeout -k 5 $((3 * limit)) "$emu" --unplug-after "$n" --eeprom "$ee" -- sh -c '
    "$1" update --helper "$2" --image "$3" $4 >/dev/null 2>&1; cut=$?
    kill -USR2 "$QM520_EMU_PID"
    "$1" wait --within 10 >/dev/null 2>&1 || { echo "$cut 3 none"; exit 0; }
    "$1" update --helper "$2" --image "$3" $4 >/dev/null 2>"$5.again"; again=$?
    qm520-emu --power-cycle >/dev/null 2>&1 || "$6" --power-cycle >/dev/null 2>&1
    version=$("$1" --usb-timeout 500 query 2>/dev/null | sed -n "s/^Firmware Version: //p")
    echo "$cut $again ${version:-none}"' _ "$qm520" "$helper" "$image" "${flags[*]}" "$ee" "$emu" 2>/dev/null)
  local rc=$? cut again version
  read -r cut again version <<<"$out"
  [ $rc -eq 124 ] && fault+="hang;"
  if [ "$cut" = 0 ] && [ "$again" = 0 ]; then
    printf 'session\t%s\t%s\t%s\t0\t0\tuncut\n' "$order" "$size" "$n"
    rm -f "$ee" "$ee.user" "$ee.again"
    return 0
  fi
  [ "$order" = default ] && [ "$again" != 0 ] && fault+="same-run-update-failed($again);"
  [ "$again" = 0 ] && [ "$version" != "$(cat "$work/version-$size")" ] && fault+="final-firmware-$version;"
  printf 'session\t%s\t%s\t%s\t0\t0\tcut\t%s\t-\t-\tsame-run\t-\t-\t%s\tupdate\t%s\n' "$order" "$size" "$n" \
    "${cut:-?}" "${again:-?}" "${fault:-none}"
  rm -f "$ee" "$ee.user"
  return 0
}
export -f session_case

# One case: KIND (unplug, cut, all-unplug, all-cut) ORDER (default, dialog) SIZE N SEED GLITCH.
# Prints one tab-separated line: the case, then the outcome's fields (see the header below).
run_case() {
  local kind=$1 order=$2 size=$3 n=$4 seed=$5 glitch=$6
  local id="$kind-$order-$size-$n-$seed-$glitch" dir image ee fault="" flags=() cutflags=() rc out err
  dir=$work/$id
  mkdir -p "$dir"
  image=$work/image-$size.iic
  ee=$dir/ee.bin
  cp "$work/old.bin" "$ee"
  [ "$order" = dialog ] && flags=(--dialog-order)
  case $kind in
    *unplug) cutflags=(--unplug-after "$n") ;;
    *cut) cutflags=(--cut-in-write "$n" --torn-seed "$seed"); [ "$glitch" = 1 ] && cutflags+=(--glitched-stop) ;;
  esac
  local many=() all=()
  if [ "${kind#all-}" != "$kind" ]; then many=(--controllers 3 --faulty-controller 0); all=(--all); fi
  run() { timeout -k 5 "$limit" "$@"; }

  # The cut update.
  run "$emu" "${many[@]}" "${cutflags[@]}" --eeprom "$ee" -- "$qm520" update "${all[@]}" --helper "$helper" \
    --image "$image" "${flags[@]}" >"$dir/cut.out" 2>"$dir/cut.err"
  rc=$?
  local cause
  cause=$(grep -v '^qm520-emu:' "$dir/cut.err" | tail -n 1 | sed -e 's/.*was not verified: //' -e 's/; plug it back.*//' \
    -e 's/at byte [0-9]* (0x[0-9A-F]*)/at byte N/' -e 's/RAM address 0x[0-9A-F]*/RAM address A/')
  [ $rc -eq 0 ] && cause=verified
  [ $rc -eq 124 ] || [ $rc -eq 137 ] && { cause=hung; fault+="hang;"; }
  [ $rc -gt 5 ] && [ $rc -ne 124 ] && fault+="exit-$rc;"
  if grep -q "does not tell its EEPROM block sizes" "$dir/cut.err"; then fault+="fallback-note;"; fi
  if [ -n "${all[*]}" ]; then
    # The two healthy controllers must end verified whatever happens to the first.
    local healthy
    healthy=$(grep -cE '^[12] +001/[23] +ok +verified' "$dir/cut.out")
    [ "$healthy" -eq 2 ] || fault+="healthy-not-verified;"
    cause=$(sed -n 's/^0 *001\/1 *[a-z]* *//p' "$dir/cut.out" | sed -e 's/at byte [0-9]* (0x[0-9A-F]*)/at byte N/' \
      -e 's/RAM address 0x[0-9A-F]*/RAM address A/')
  fi
  local whole=0
  cmp -s -n "$size" "$ee" "$image" && whole=1
  [ $rc -eq 0 ] && [ $whole -eq 0 ] && fault+="false-verify;"
  # A run that was not cut at all ends the sweep of its kind: the caller stops there.
  if [ $rc -eq 0 ] && ! grep -q "went away\|stopped\|cut" "$dir/cut.err"; then
    printf '%s\t%s\t%s\t%s\t%s\t%s\tuncut\n' "$kind" "$order" "$size" "$n" "$seed" "$glitch"
    rm -rf "$dir"
    return
  fi
  local byte0 key checks
  byte0=$(xxd -p -l 1 "$ee")
  # What the controller became depends on nothing but what the cut left in its EEPROM: cuts
  # that leave the same bytes share one look.
  key=$(sha1sum <"$ee" | cut -c1-40)-$order-$size-${many[*]:+all}
  if [ -s "$work/looks/$key" ]; then
    checks=$(cat "$work/looks/$key")
  else
    checks=$(look_at "$dir" "$ee" "$image" "$order" "$size" "$whole" "${many[*]:+all}")
    printf '%s' "$checks" >"$work/looks/$key.$$" && mv "$work/looks/$key.$$" "$work/looks/$key"
  fi
  local boots query verify again recovered checkfault
  IFS=$'\t' read -r boots query verify again recovered checkfault <<<"$checks"
  [ "$checkfault" = none ] || fault+=$checkfault
  printf '%s\t%s\t%s\t%s\t%s\t%s\tcut\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$kind" "$order" "$size" "$n" "$seed" \
    "$glitch" "$rc" "$cause" "$byte0" "$boots" "$query" "$verify" "$again" "$recovered" "${fault:-none}"
  [ -z "$fault" ] && rm -rf "$dir"
  return 0
}
export -f run_case
export limit

"$emu" --eeprom "$work/old.bin" -- true || { echo "$0: qm520-emu made no EEPROM file" >&2; exit 1; }
for size in $sizes; do
  if [ "$size" = 256 ]; then
    cp "$bin/QM520I2.iic" "$work/image-256.iic"
    echo 1.2 >"$work/version-256"
  else
    "$emu" --write-image "$work/image-$size.iic" --image-size "$size" --firmware-version 1.3 || exit 1
    echo 1.3 >"$work/version-$size"
  fi
done

# The number of transfers and write steps of a whole update, to know where each sweep ends.
steps_of() {  # SIZE ORDER [--all]
  local flags=() many=() all=()
  [ "$2" = dialog ] && flags=(--dialog-order)
  [ "${3:-}" = --all ] && { many=(--controllers 3); all=(--all); }
  cp "$work/old.bin" "$work/count.bin"
  "$emu" -v "${many[@]}" --eeprom "$work/count.bin" -- "$qm520" update "${all[@]}" --helper "$helper" \
    --image "$work/image-$1.iic" "${flags[@]}" 2>&1 >/dev/null |
    sed -n 's/^qm520-emu: controller 0: \([0-9]*\) EEPROM write steps.*/\1/p'
}
transfers_of() {  # SIZE ORDER: the first N of --unplug-after that leaves the update uncut
  local n=1 flags=()
  [ "$2" = dialog ] && flags=(--dialog-order)
  while :; do
    cp "$work/old.bin" "$work/count.bin"
    if "$emu" --unplug-after "$n" --eeprom "$work/count.bin" -- "$qm520" update --helper "$helper" \
      --image "$work/image-$1.iic" "${flags[@]}" >/dev/null 2>&1; then echo "$n"; return; fi
    n=$((n + 1))
  done
}

: >"$work/cases"
for size in $sizes; do
  for order in default dialog; do
    transfers=$(transfers_of "$size" "$order")
    steps=$(steps_of "$size" "$order")
    echo "image $size bytes, $order order: $transfers transfers, $steps write steps" >&2
    for ((n = 1; n <= transfers; n += stride)); do
      echo "unplug $order $size $n 0 0"
      echo "session $order $size $n 0 0"
    done >>"$work/cases"
    for ((n = 1; n <= steps; n += stride)); do
      echo "cut $order $size $n 0 0"
      echo "cut $order $size $n 0 1"
    done >>"$work/cases"
  done
  # Three controllers, the first of them cut, under qm520 update --all (default order).
  transfers=$(transfers_of "$size" default)
  steps=$(steps_of "$size" default --all)
  for ((n = 1; n <= transfers; n += 3 * stride)); do echo "all-unplug default $size $n 0 0"; done >>"$work/cases"
  for ((n = 1; n <= steps; n += 9 * stride)); do echo "all-cut default $size $n 0 1"; done >>"$work/cases"
done
# The other seeds: at every step for the 256-byte image; for the others at the first 100 steps
# (the first page write, which holds byte 0) and the last 40 (the marker and the read-back
# around it); with and without the glitched stop.
for size in $sizes; do
  for order in default dialog; do
    steps=$(steps_of "$size" "$order")
    for seed in $seeds; do
      [ "$seed" = 0 ] && continue
      for ((n = 1; n <= steps; n += stride)); do
        [ "$size" != 256 ] && [ $n -gt 100 ] && [ $n -le $((steps - 40)) ] && continue
        echo "cut $order $size $n $seed 0"
        echo "cut $order $size $n $seed 1"
      done
    done >>"$work/cases"
  done
done
echo "$(wc -l <"$work/cases") cases on $jobs jobs" >&2
start=$(date +%s)
xargs -P "$jobs" -L 1 bash -c 'if [ "$1" = session ]; then session_case "$2" "$3" "$4"; else run_case "$@"; fi' _ \
  <"$work/cases" >"$work/results"
echo "done in $(($(date +%s) - start)) s" >&2

# The table: per kind, order and size, how many cases ended how.
echo
echo "kind	order	size	cut-exit	boots-as	verify-exit	recovered-by	cases"
awk -F'\t' '$7 == "cut" {print $1 "\t" $2 "\t" $3 "\t" $8 "\t" $11 "\t" $13 "\t" $15}' "$work/results" | sort | uniq -c |
  awk '{c=$1; $1=""; sub(/^ /, ""); gsub(/ /, "\t"); print $0 "\t" c}' | sort -t$'\t' -k1,3 -k4
echo
echo "causes of the cut updates' exit (default and dialog order together):"
awk -F'\t' '$7 == "cut" {print $1 ": " $9}' "$work/results" | sort | uniq -c | sort -rn
echo
echo "byte 0 after the cut, by what the chip booted as:"
awk -F'\t' '$7 == "cut" {print $1 " " $2 ": byte0=" $10 " -> " $11}' "$work/results" | sort | uniq -c | sort -k2,3 -k1rn
echo
uncut=$(awk -F'\t' '$7 == "uncut"' "$work/results" | wc -l)
total=$(wc -l <"$work/results")
faults=$(awk -F'\t' '$7 == "cut" && $16 != "none"' "$work/results")
echo "$total cases ($uncut past the end of the update, uncut), $(printf '%s' "$faults" | grep -c .) with a fault"
if [ -n "$faults" ]; then
  echo "faults (kind order size N seed glitch ... fault):"
  printf '%s\n' "$faults" | awk -F'\t' '{print $16}' | tr ';' '\n' | sed 's/(.*//' | grep . | sort | uniq -c
  printf '%s\n' "$faults" | head -n 40
  [ -n "${KEEP_SWEEP:-}" ] && { cp -r "$work" "$KEEP_SWEEP"; echo "kept in $KEEP_SWEEP"; }
  exit 1
fi
