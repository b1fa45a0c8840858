#!/usr/bin/env bash
# The driver's settings in the environment: a malformed value is named once on stderr, however
# many commands a program sends, and the program goes on with what is valid (the default
# timeout, the valid ids). qm520 reads them beside the library, and runs a qm520 per controller
# for update --all: once there too.
set -u
runner=$1
host=$2
qm520=$3
output=$(QM520_USB_TIMEOUT_MS=abc QM520_USB_IDS="zzzz:1,04b4:8613" "$runner" --firmware-version 1.2 -- "$host" 1.2 2>&1)
status=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
count() { grep -cF -- "$1" <<<"$output"; }
[ $status -eq 0 ] && grep -q "host: all checks passed" <<<"$output" || fail "the host program did not pass (status $status)"
[ "$(count 'qm520 driver: QM520_USB_TIMEOUT_MS: ignoring "abc" (expected a whole number of milliseconds from 1 to 600000); using 3000')" -eq 1 ] \
  || fail "the timeout warning is not shown exactly once"
[ "$(count 'qm520 driver: QM520_USB_IDS: ignoring malformed entries "zzzz:1"')" -eq 1 ] \
  || fail "the id table warning is not shown exactly once"
if [ $failures -ne 0 ]; then echo "$output"; exit 1; fi

for command in "list" "query" "update --all"; do
  output=$(QM520_USB_TIMEOUT_MS=3s QM520_USB_IDS="04b4-8613, 04b4:8613" \
           "$runner" --controllers 2 -- "$qm520" $command 2>&1 >/dev/null)
  status=$?
  [ $status -eq 0 ] || fail "qm520 $command: exit status $status: $output"
  [ "$(count 'qm520 driver: QM520_USB_TIMEOUT_MS: ignoring "3s"')" -eq 1 ] \
    || fail "qm520 $command: the timeout warning is not shown exactly once: $output"
  [ "$(count 'qm520 driver: QM520_USB_IDS: ignoring malformed entries "04b4-8613"')" -eq 1 ] \
    || fail "qm520 $command: the id table warning is not shown exactly once: $output"
done
if [ $failures -ne 0 ]; then exit 1; fi

# A table with no usable entry at all would find no controller anywhere: the default table
# stands in, and one line says so.
for table in bogus "," "zzzz:1, x"; do
  output=$(QM520_USB_IDS="$table" "$runner" --firmware-version 1.2 -- "$host" 1.2 2>&1)
  status=$?
  [ $status -eq 0 ] && grep -q "host: all checks passed" <<<"$output" \
    || fail "QM520_USB_IDS=\"$table\": the host did not find the controller through the default table (status $status)"
  [ "$(count "qm520 driver: QM520_USB_IDS: no usable entry in \"$table\" (expected vvvv:pppp in hexadecimal, comma-separated); using the default table 04b4:8613")" -eq 1 ] \
    || fail "QM520_USB_IDS=\"$table\": the fallback is not said exactly once"
  [ "$(count "ignoring malformed entries")" -eq 0 ] || fail "QM520_USB_IDS=\"$table\": a second line on the same table"
  output=$(QM520_USB_IDS="$table" "$runner" -- "$qm520" query 2>&1 >/dev/null)
  [ $? -eq 0 ] || fail "QM520_USB_IDS=\"$table\": qm520 query did not find the controller: $output"
  [ "$(count "qm520 driver: QM520_USB_IDS: no usable entry in \"$table\"")" -eq 1 ] \
    || fail "QM520_USB_IDS=\"$table\": qm520 query does not say the fallback exactly once: $output"
done
if [ $failures -eq 0 ]; then echo "settings warnings: all checks passed"; exit 0; fi
echo "$output"
exit 1
