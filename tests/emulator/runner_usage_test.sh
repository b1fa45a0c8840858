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
  "unknown option|--no-such-option -- echo ran|--no-such-option"
  "bad value for a number|--controllers many -- echo ran|--controllers"
  "value out of range|--controllers 0 -- echo ran|--controllers"
  "value not among the choices|--stall sideways -- echo ran|--stall"
  "option without its value|--eeprom|--eeprom"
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

"$runner" --version >"$work/out" 2>"$work/err"
[ $? -eq 0 ] || fail "--version does not exit 0"
[ "$(cat "$work/out")" = "qm520-emu $version" ] || fail "--version printed: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "--version wrote to stderr: $(cat "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "runner usage: all checks passed"
