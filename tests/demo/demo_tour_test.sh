#!/usr/bin/env bash
# tools/demo.sh where there is no display: it says so and gives the terminal tour, which ends by
# itself and shows the list row, the version before, the update's passes, the helper's silence,
# the power cycle and the new version, in that order. A tour whose steps do not show that fails.
set -u
top=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The notes of this test's emulators apart from any other's.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The line number of the first line from line $3 on that holds $2 (fixed text) in file $1; 0 when none.
line_of() {
  awk -v text="$2" -v from="${3:-1}" 'NR >= from && index($0, text) { print NR; found = 1; exit }
                                      END { if (!found) print 0 }' "$1"
}

env -u DISPLAY -u WAYLAND_DISPLAY bash "$top/tools/demo.sh" --bin "$bin" </dev/null >"$work/tour.txt" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the tour exited $status"
grep -q "^No display here (DISPLAY and WAYLAND_DISPLAY are not set)" "$work/tour.txt" || fail "no word of the missing display"
grep -q "bash tools/demo.sh --window" "$work/tour.txt" || fail "it does not say how to get the window"
grep -q "Ctrl-C ends it" "$work/tour.txt" || fail "it does not say that Ctrl-C ends it"
# The shipped image's size, as the update's passes count it.
image_bytes=$(stat -c %s "$bin/QM520I2.iic") || fail "no shipped image in $bin"
# The shipped helper's records, as the load counts them.
helper_records=$(grep -c '^:' "$bin/Vend_Ax.hex") || fail "no shipped helper in $bin"
# In order: what each step must show.
expected=(
  '$ qm520 list'
  '0  bus 001 port 1  04b4:8613  firmware 1.1'
  'Firmware Version: 1.1'
  '$ qm520 update'
  "Vend_Ax loaded... 100% $helper_records/$helper_records records"
  "Done writing... 100% $image_bytes/$image_bytes bytes"
  "Device Verified... 100% $image_bytes/$image_bytes bytes"
  'Turn off device and unplug usb cable.'
  'qmUSB: Error code = 121'
  '$ qm520-emu --power-cycle'
  'qm520-emu: power-cycled the controllers of qm520-emu'
  'Firmware Version: 1.2'
  '0  bus 001 port 1  04b4:8613  firmware 1.2'
  'Done: firmware 1.1, an update, a power cycle, the new firmware.'
)
from=1
for text in "${expected[@]}"; do
  at=$(line_of "$work/tour.txt" "$text" "$from")
  if [ "$at" -eq 0 ]; then
    fail "the tour does not show \"$text\" after line $from"
  else
    from=$((at + 1))
  fi
done
grep -q "Firmware Version: 1.2" <(head -n "$(line_of "$work/tour.txt" 'power-cycled the controllers')" "$work/tour.txt") &&
  fail "the new version showed before the power cycle"
[ -z "$(ls -A "$XDG_RUNTIME_DIR/qm520-emu" 2>/dev/null)" ] || fail "the tour left an emulator's note"
[ "$failures" -eq 0 ] || cat "$work/tour.txt"

# --tour where there is a display: the tour, without the word about a missing display.
DISPLAY=:4711 bash "$top/tools/demo.sh" --tour --bin "$bin" </dev/null >"$work/asked.txt" 2>&1 ||
  fail "--tour with a display failed: $(tail -n 5 "$work/asked.txt")"
grep -q "No display here" "$work/asked.txt" && fail "--tour with a display spoke of no display"
grep -q "firmware 1.2" "$work/asked.txt" || fail "--tour with a display did not reach the new version"

# A power cycle that does nothing: the tour must notice that the new firmware never came.
mkdir "$work/bin"
for program in "$bin"/*; do ln -s "$program" "$work/bin/"; done
rm "$work/bin/qm520-emu"
cat >"$work/bin/qm520-emu" <<SCRIPT
#!/bin/sh
[ "\$1" = --power-cycle ] && exit 0
exec "$bin/qm520-emu" "\$@"
SCRIPT
chmod +x "$work/bin/qm520-emu"
env -u DISPLAY -u WAYLAND_DISPLAY bash "$top/tools/demo.sh" --bin "$work/bin" </dev/null >"$work/stuck.txt" 2>&1
[ $? -eq 1 ] || fail "a tour whose power cycle did nothing did not fail"
grep -q "^The tour stopped: qm520 query after the power cycle failed" "$work/stuck.txt" ||
  fail "a tour whose power cycle did nothing said: $(tail -n 3 "$work/stuck.txt")"

# Bad usage: one line, status 2, nothing run.
bash "$top/tools/demo.sh" --no-such-option >"$work/usage.out" 2>"$work/usage.err"
[ $? -eq 2 ] && [ "$(wc -l <"$work/usage.err")" -eq 1 ] && [ ! -s "$work/usage.out" ] ||
  fail "an unknown option: $(cat "$work/usage.err")"

[ "$failures" -eq 0 ] || exit 1
echo "demo tour: all checks passed"
