#!/bin/bash
# Checks the built program file: its version resource (readelf and --version), the library it
# needs, and that it refuses to start when that library cannot be found.
set -u
program="$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

section=$(readelf -p afx_versioninfo "$program" 2>&1)
for entry in "FILEVERSION=1.0.0.1" "PRODUCTVERSION=1.0.0.1" "FileVersion=1, 0, 0, 1" \
             "FileDescription=Qm520FirmwareUpdate MFC Application" \
             "InternalName=Qm520FirmwareUpdate" "OriginalFilename=Qm520FirmwareUpdate.EXE" \
             "ProductName=Qm520FirmwareUpdate Application" "LegalCopyright=Copyright (C) Vantrel, LLC."; do
  if grep -qF -- "$entry" <<<"$section"; then pass "version entry $entry"; else fail "no version entry $entry"; fi
done

version=$("$program" --version 2>&1)
if grep -qF "FileDescription: Qm520FirmwareUpdate MFC Application" <<<"$version"; then
  pass "--version prints the version resource"
else
  fail "--version printed: $version"
fi

if readelf -d "$program" | grep -q 'NEEDED.*\[libqmusb\.so\.1\]'; then
  pass "libqmusb.so.1 is a needed library"
else
  fail "libqmusb.so.1 is not among the needed libraries"
fi

# The run path finds the library beside the program. Without the run path, and with every other
# library of ours at hand, the loader refuses to start the program for want of libqmusb.so.1
# (the empty name is the program itself in the loader's list).
loader=$(readelf -l "$program" | sed -n 's/.*Requesting program interpreter: \(.*\)\]/\1/p')
others=$(mktemp -d)
trap 'rm -rf "$others"' EXIT
cp -L "$(dirname "$program")"/libqmafx.so.1 "$others"/
# A libqmusb.so.1 installed in the system's library folders (the Debian package, say) is found
# whatever the run path: then there is no way to start the program without one.
installed=$(ldconfig -p 2>/dev/null | sed -n 's/^[[:space:]]*libqmusb\.so\.1 .*=> //p' | head -n 1)
output=$(LD_LIBRARY_PATH="$others" "$loader" --inhibit-rpath "" "$program" --version 2>&1)
status=$?
if [ -n "$installed" ]; then
  echo "SKIP: not started without libqmusb.so.1: the system has one installed ($installed)"
elif [ $status -ne 0 ] && grep -q "libqmusb.so.1" <<<"$output"; then
  pass "does not start without libqmusb.so.1"
else
  fail "started without the library (status $status): $output"
fi

# Without a display the program says so in one line, with the way to a virtual one, and ends
# with status 1 (not Qt's abort). Once with DISPLAY unset, once naming a display no server has.
free=4711
while [ -e "/tmp/.X11-unix/X$free" ]; do free=$((free + 1)); done
for display in "" ":$free"; do
  if [ -z "$display" ]; then
    errors=$(timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1 >/dev/null)
  else
    errors=$(timeout 60 env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$program" 2>&1 >/dev/null)
  fi
  status=$?
  name=${display:-unset}
  if [ $status -eq 1 ] && [ "$(wc -l <<<"$errors")" -eq 1 ] &&
     grep -q "^Qm520FirmwareUpdate: needs a graphical display, .*xvfb-run -a Qm520FirmwareUpdate$" <<<"$errors"; then
    pass "with DISPLAY $name: one line and status 1"
  else
    fail "with DISPLAY $name: status $status, stderr: $errors"
  fi
done

if [ $failures -eq 0 ]; then echo "all passed"; exit 0; fi
echo "$failures failed"; exit 1
