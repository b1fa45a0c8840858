#!/usr/bin/env bash
# The update run from folders with long paths: one of 300 characters reads both files from its
# own folder (not from a parent that a 260-character buffer would leave), and one longer than
# any path the system gives is refused before anything is read or sent.
set -u
probe=$1
runner=$2
shipped=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

# A folder whose program path is over 300 characters; every folder above it holds a decoy image,
# so that reading from any parent shows.
deep=$work
n=0
while [ ${#deep} -lt 290 ]; do
  cp "$shipped/Vend_Ax.hex" "$deep/"
  printf 'decoy image, not the one beside the program' >"$deep/QM520I2.iic"
  n=$((n + 1))
  deep="$deep/a-folder-with-a-rather-long-name-$n"
  mkdir "$deep"
done
cp "$probe" "$deep/update_probe"
cp "$shipped/Vend_Ax.hex" "$shipped/QM520I2.iic" "$deep/"
program="$deep/update_probe"
[ ${#program} -ge 300 ] || fail "the test's program path has only ${#program} characters"
output=$("$runner" --eeprom "$work/eeprom.bin" -- "$program" 2>&1)
size=$(stat -c %s "$deep/QM520I2.iic")
if grep -q "^status: Device Verified...$" <<<"$output" && cmp -s -n "$size" "$deep/QM520I2.iic" "$work/eeprom.bin"; then
  pass "a ${#program}-character program path updates with the image beside the program"
else
  fail "from a ${#program}-character path: $output"
fi

# Deeper than the longest path the system gives (4095 characters): made and entered one folder
# at a time, and the program started by a relative path.
(
  cd "$work" || exit 1
  name=$(printf 'b%.0s' $(seq 200))
  depth=0
  while [ $depth -lt 22 ]; do
    mkdir "$name" && cd "$name" || exit 1
    depth=$((depth + 1))
  done
  cp "$probe" ./update_probe
  cp "$shipped/Vend_Ax.hex" "$shipped/QM520I2.iic" .
  # stdout only: a sanitizer build warns on stderr that it cannot read its own path either.
  ./update_probe >"$work/deep-output.txt" 2>"$work/deep-errors.txt"
) || fail "could not make or run the deep folder"
deep_output=$(cat "$work/deep-output.txt")
expected="error: The path of this program is longer than 4095 characters, or cannot be read, so Vend_Ax.hex and QM520I2.iic cannot be found beside it. Move the program to a folder with a shorter path. Nothing was sent to the controller."
if [ "$deep_output" = "$expected" ]; then
  pass "a program path beyond 4095 characters is refused before anything is read or sent"
else
  fail "from a path beyond 4095 characters: $deep_output $(cat "$work/deep-errors.txt")"
fi

if [ $failures -eq 0 ]; then echo "all passed"; exit 0; fi
echo "$failures failed"; exit 1
