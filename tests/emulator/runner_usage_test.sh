#!/usr/bin/env bash
# The runner's command line: bad usage exits 2 with one line that points at the help, as
# qm520's does; --help and --version exit 0 on stdout.
set -u
runner=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name | arguments (split on spaces; the program, where there is one, would print "ran") |
# what the line names
cases=(
  "unknown option|--no-such-option -- echo ran|--no-such-option: no such option of qm520-emu; the program to run goes after --"
  "bad value for a number|--controllers many -- echo ran|--controllers wants a number from 1 to 64, not \"many\""
  "value out of range|--controllers 0 -- echo ran|--controllers wants a number from 1 to 64, not \"0\""
  "value not among the choices|--stall sideways -- echo ran|--stall wants any, bulk-out, bulk-in or control, not \"sideways\""
  "clock not among the choices|--i2c-khz 200 -- echo ran|--i2c-khz wants 100 or 400, not \"200\""
  "option without its value|--eeprom|--eeprom needs a value after it"
  "missing program|--verbose|PROGRAM is required"
  "missing program after --|--|PROGRAM is required"
  "power cycle with a program|--power-cycle -- echo ran|--power-cycle runs no PROGRAM"
  "bad firmware version|--firmware-version 1.x -- echo ran|--firmware-version"
  "bad EEPROM address|--corrupt-eeprom 0x10000 -- echo ran|--corrupt-eeprom"
  "faulty controller beyond the controllers|--controllers 2 --faulty-controller 2 -- echo ran|--faulty-controller 2"
  "faulty controller not a number|--faulty-controller one -- echo ran|--faulty-controller"
  "fault after a negative count|--stall control --fault-after -1 -- echo ran|--fault-after"
  "fault after not a number|--stall control --fault-after some -- echo ran|--fault-after"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments names <<<"$entry"
  # shellcheck disable=SC2086
  "$runner" $arguments >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$name: exit status $status, not 2"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: stderr is not one line: $(cat "$work/err")"
  line=$(cat "$work/err")
  case "$line" in
    "qm520-emu: "*" (qm520-emu --help)") ;;
    *) fail "$name: the line is not \"qm520-emu: ... (qm520-emu --help)\": $line" ;;
  esac
  grep -qF -- "$names" "$work/err" || fail "$name: the line does not name $names: $line"
  [ ! -s "$work/out" ] || fail "$name: the program ran or stdout got: $(cat "$work/out")"
done

"$runner" --help >"$work/out" 2>"$work/err"
[ $? -eq 0 ] || fail "--help does not exit 0"
grep -q "Usage: qm520-emu" "$work/out" || fail "--help does not print the usage on stdout"
grep -q -- "--fault-after" "$work/out" || fail "--help does not name --fault-after"
[ ! -s "$work/err" ] || fail "--help wrote to stderr: $(cat "$work/err")"

# The help names each value by a placeholder, never by the parser's type names, and ends with
# the exit statuses.
"$runner" --help >"$work/help"
for stock in TEXT INT UINT REQUIRED " in [" ":{"; do
  grep -qF -- "$stock" "$work/help" && fail "--help shows the parser's \"$stock\": $(grep -F -- "$stock" "$work/help")"
done
for status in "0  " "1  " "2  " "126  PROGRAM was found but could not be run" "127  PROGRAM was not found"; do
  grep -qF -- "  $status" "$work/help" || fail "--help's exit statuses lack \"$status\""
done

for flag in --version -V; do
  "$runner" $flag >"$work/out" 2>"$work/err"
  [ $? -eq 0 ] || fail "$flag does not exit 0"
  [ "$(cat "$work/out")" = "qm520-emu $version" ] || fail "$flag printed: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "$flag wrote to stderr: $(cat "$work/err")"
done

# A program that cannot be run, as a shell says it; a file that cannot be written, with why.
"$runner" -- "$work/no-such-program" 2>"$work/err"
[ $? -eq 127 ] || fail "a missing program is not exit 127"
grep -qx "qm520-emu: cannot run $work/no-such-program: No such file or directory" "$work/err" || fail "missing program: $(cat "$work/err")"
: >"$work/not-executable"
"$runner" -- "$work/not-executable" 2>"$work/err"
[ $? -eq 126 ] || fail "a program that is not executable is not exit 126"
grep -qx "qm520-emu: cannot run $work/not-executable: Permission denied" "$work/err" || fail "not executable: $(cat "$work/err")"
"$runner" --write-image "$work" 2>"$work/err"
[ $? -eq 1 ] || fail "--write-image on a folder is not exit 1"
grep -qx "qm520-emu: cannot write $work: Is a directory" "$work/err" || fail "--write-image on a folder: $(cat "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "runner usage: all checks passed"
