#!/usr/bin/env bash
# Makes the Windows package from this build and checks it: one folder holding exactly the
# expected files, a qmUSB.dll inside that still needs only Windows' own DLLs, and a README with
# CR LF line ends.
# Usage: package_check.sh BUILD_DIR OBJDUMP FILE...
set -euo pipefail
build=$1 objdump=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
zips=("$work"/*.zip)
[ -f "${zips[0]}" ] || { echo "FAILED: cpack made no zip"; cat "$work/cpack.log"; exit 1; }
echo "package: $(basename "${zips[0]}")"
mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "${zips[0]}")
folders=("$work"/unpacked/*)
[ ${#folders[@]} -eq 1 ] && [ -d "${folders[0]}" ] || { echo "FAILED: the zip does not hold one folder"; exit 1; }
actual=$(cd "${folders[0]}" && find . -type f | sed 's|^\./||' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
  echo "FAILED: the package holds"
  echo "$actual"
  echo "instead of"
  echo "$expected"
  exit 1
fi
# The sample image is firmware for the emulated controller alone: a real controller written with
# it serves no descriptors. The list above leaves it out; this says so by name.
[ -z "$(find "$work/unpacked" -iname QM520I2.iic)" ] || { echo "FAILED: the zip holds a QM520I2.iic"; exit 1; }
dlls=$("$objdump" -p "${folders[0]}/qmUSB.dll" | sed -n 's/^\s*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.DLL MSVCRT.DLL SETUPAPI.DLL USER32.DLL WINUSB.DLL " ] || { echo "FAILED: the packaged qmUSB.dll needs $dlls"; exit 1; }
# The README is read in Notepad: every line ends in CR LF.
readme="${folders[0]}/README-Windows.txt"
lines=$(wc -l <"$readme")
crlf=$(grep -c $'\r$' "$readme" || true)
[ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] && [ "$(tail -c 2 "$readme" | od -An -c | tr -d ' ')" = '\r\n' ] ||
  { echo "FAILED: README-Windows.txt has $crlf CR LF line ends of $lines lines"; exit 1; }
echo "$actual" | tr '\n' ' '
echo
