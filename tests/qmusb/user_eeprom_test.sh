#!/usr/bin/env bash
# qm520-emu --eeprom FILE keeps the controller between runs: its 64 KiB EEPROM in FILE as
# before, and the eight bytes qmWrEeprom wrote in FILE.user.
set -u
runner=$1 host=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$runner" --eeprom "$work/eeprom.bin" -- "$host" read >"$work/fresh" || fail "reading a new controller's user area"
[ "$(cat "$work/fresh")" = "0 0 0 0 0 0 0 0" ] || fail "a new controller's user area is not zeros: $(cat "$work/fresh")"
"$runner" --eeprom "$work/eeprom.bin" -- "$host" write 1 2 3 250 5 6 7 8 || fail "qmWrEeprom under the runner"
[ "$(stat -c %s "$work/eeprom.bin")" -eq 65536 ] || fail "the EEPROM file is not 64 KiB"
[ "$(stat -c %s "$work/eeprom.bin.user")" -eq 8 ] || fail "the user area file is not 8 bytes"
"$runner" --eeprom "$work/eeprom.bin" -- "$host" read >"$work/again" || fail "reading the user area again"
[ "$(cat "$work/again")" = "1 2 3 250 5 6 7 8" ] || fail "the next run lost the user area: $(cat "$work/again")"

# An EEPROM file from before the user area was kept: the same controller, user area zeros.
rm "$work/eeprom.bin.user"
"$runner" --eeprom "$work/eeprom.bin" -- "$host" read >"$work/old" || fail "an EEPROM file without its user area"
[ "$(cat "$work/old")" = "0 0 0 0 0 0 0 0" ] || fail "an old EEPROM file gave $(cat "$work/old")"

printf 'abc' >"$work/eeprom.bin.user"
"$runner" --eeprom "$work/eeprom.bin" -- "$host" read 2>"$work/err"
[ $? -eq 2 ] || fail "a user area file of 3 bytes is not refused"
grep -q "holds 3 bytes; the user EEPROM area has 8" "$work/err" || fail "no message for a short user area file"
echo "user EEPROM area: all checks passed"
