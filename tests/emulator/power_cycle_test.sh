#!/usr/bin/env bash
# qm520-emu --power-cycle: from the program a runner runs, and from anywhere else (the runners'
# notes), it power-cycles the controllers and returns once they have been; an update's new
# firmware then answers. Runners that ended, or were killed, are not found.
set -u
runner=$1
qm520=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
PATH="$(dirname "$runner"):$(dirname "$qm520"):$PATH"
export PATH
# The notes of this test's runners alone, apart from those of any other runner on the machine.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
notes=$XDG_RUNTIME_DIR/qm520-emu

# From the program the runner runs: after an update the chip runs the helper (no answer to a
# query); the power cycle boots the new firmware.
"$runner" --eeprom "$work/eeprom.bin" -- sh -c '
  qm520 update </dev/null >/dev/null 2>&1 || exit 10
  qm520 query >/dev/null 2>&1 && exit 11
  qm520-emu --power-cycle >"$0/own.out" 2>"$0/own.err" || exit 12
  echo "$QM520_EMU_PID" >"$0/own.pid"
  qm520 query --json' "$work" >"$work/after.json" 2>"$work/runner.err"
status=$?
case $status in
  0) ;;
  10) fail "the update failed" ;;
  11) fail "right after the update the controller answered a query (it should run the helper)" ;;
  12) fail "qm520-emu --power-cycle failed: $(cat "$work/own.err")" ;;
  *) fail "the runner exited $status: $(cat "$work/runner.err")" ;;
esac
grep -q '"firmware_version":"1.2"' "$work/after.json" || fail "after the power cycle: $(cat "$work/after.json")"
grep -qx "qm520-emu: power-cycled the controllers of qm520-emu $(cat "$work/own.pid" 2>/dev/null) (running sh -c .*" \
  "$work/own.out" || fail "--power-cycle said: $(cat "$work/own.out" "$work/own.err" 2>/dev/null)"
grep -q "qm520-emu: controllers power-cycled" "$work/runner.err" || fail "the runner did not say it power-cycled"
[ -z "$(ls -A "$notes")" ] || fail "a runner that ended left its note: $(ls "$notes")"
[ "$(stat -c %a "$notes")" = 700 ] || fail "the notes' folder is not the user's alone: $(stat -c %a "$notes")"

# From elsewhere (no QM520_EMU_PID): every running runner, found by its note. Two runners, one
# inside the other.
"$runner" -- "$runner" -- sh -c 'env -u QM520_EMU_PID qm520-emu --power-cycle' >"$work/both.out" 2>"$work/both.err" ||
  fail "--power-cycle of two runners failed: $(cat "$work/both.err")"
[ "$(grep -c '^qm520-emu: power-cycled the controllers of qm520-emu [0-9]* (running ' "$work/both.out")" -eq 2 ] ||
  fail "--power-cycle did not reach both runners: $(cat "$work/both.out")"
[ "$(grep -c '^qm520-emu: controllers power-cycled$' "$work/both.err")" -eq 2 ] ||
  fail "not both runners power-cycled: $(cat "$work/both.err")"

# No runner: one line and status 1. The note of a runner that was killed is no runner, and goes.
sh -c 'echo $$' >"$work/dead.pid"
dead=$(cat "$work/dead.pid")
printf 'power-cycles 0\nsomething\n' >"$notes/$dead"
"$runner" --power-cycle >"$work/none.out" 2>"$work/none.err"
[ $? -eq 1 ] || fail "--power-cycle with no runner does not exit 1"
grep -q "no emulator is running" "$work/none.err" || fail "--power-cycle with no runner said: $(cat "$work/none.err")"
[ ! -e "$notes/$dead" ] || fail "the note of a runner that is gone was kept"
QM520_EMU_PID=$dead "$runner" --power-cycle 2>"$work/gone.err"
[ $? -eq 1 ] && grep -q "is not running" "$work/gone.err" || fail "QM520_EMU_PID of no runner: $(cat "$work/gone.err")"

# A notes' folder that others may write to is not used: found nothing, and the runner still runs.
chmod 755 "$notes"
"$runner" --power-cycle 2>"$work/open.err"
[ $? -eq 1 ] && grep -q "is not a folder of this user's alone" "$work/open.err" ||
  fail "a notes' folder open to others: $(cat "$work/open.err")"
"$runner" -- true || fail "the runner does not run when its notes' folder cannot be used"

[ "$failures" -eq 0 ] || exit 1
echo "power cycle: all checks passed"
