#!/usr/bin/env bash
# Makes the NSIS installer from this build and runs it under Wine as an administrator's silent
# install does: every file lands in Program Files\QM520-USB (Program Files (x86) for the
# 32-bit one) with the uninstaller, the Start-menu folder has its three entries, the list of
# installed programs has the entry, and the installed updater and qm520.exe start. Then the silent
# uninstall leaves none of it behind: no file, no folder, no entry, no registry key.
# Usage: installer_check.sh PREFIX BUILD_DIR ARCH CHECK_PROGRAM FILE...
set -euo pipefail
prefix=$1 build=$2 arch=$3 check=$4
shift 4
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko; no desktop entries of the host made from the Start-menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

cpack -G NSIS --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
installers=("$work"/*.exe)
[ -f "${installers[0]}" ] || fail "cpack made no installer"
echo "installer: $(basename "${installers[0]}")"

if [ "$arch" = x86_64 ]; then
  folder='C:\Program Files\QM520-USB' unix_folder="$prefix/drive_c/Program Files/QM520-USB"
else
  folder='C:\Program Files (x86)\QM520-USB' unix_folder="$prefix/drive_c/Program Files (x86)/QM520-USB"
fi
# The installer is a 32-bit program for either architecture: its keys are in the registry's
# 32-bit view, which the list of installed programs reads as well.
view=/reg:32
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/QM520-USB"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QM520-USB'
vendor_key='HKLM\Software\Vantrel, LLC'
has_key() { wine reg query "$1" "$view" >/dev/null 2>&1; }

# What a run that was cut short left installed goes first.
if [ -f "$unix_folder/Uninstall.exe" ]; then
  wine "$folder\\Uninstall.exe" /S >/dev/null 2>&1 </dev/null || true
  wineserver -w
fi
[ ! -e "$unix_folder" ] || fail "$unix_folder is in the way"

# The installer's own process does the work; it has ended when wine returns.
wine "${installers[0]}" /S >"$work/install.log" 2>&1 </dev/null || { cat "$work/install.log"; fail "the silent install failed"; }
actual=$(cd "$unix_folder" && find . -type f | sed 's|^\./||' | sort)
expected=$(printf '%s\n' "$@" Uninstall.exe | sort)
[ "$actual" = "$expected" ] || fail "$folder holds
$actual
instead of
$expected"
[ ! -f "$build/bin/Vend_Ax.hex" ] || cmp -s "$unix_folder/Vend_Ax.hex" "$build/bin/Vend_Ax.hex" ||
  fail "the installed Vend_Ax.hex differs from the build's"
# The build's sample image is firmware for the emulated controller alone: the installer carries
# none, and the updater finds none beside it.
[ -z "$(find "$unix_folder" "$work/_CPack_Packages" -iname QM520I2.iic)" ] || fail "the installer carries a QM520I2.iic"
links=$(cd "$menu" 2>/dev/null && ls | sort | tr '\n' '|')
[ "$links" = "QM520-USB Firmware Update.lnk|QM520-USB README.lnk|Uninstall.lnk|" ] ||
  fail "the Start-menu folder holds: $links"
has_key "$uninstall_key" || fail "no entry in the list of installed programs"
wine reg query "$uninstall_key" "$view" 2>/dev/null | grep -q 'DisplayName *REG_SZ *QM520-USB' ||
  fail "the installed programs' entry has no DisplayName QM520-USB"
echo "installed: $(echo "$actual" | tr '\n' ' ')"

wine "$check" "$folder\\Qm520FirmwareUpdate.exe" </dev/null || fail "the installed updater"
if [ -f "$unix_folder/qm520.exe" ]; then
  version=$(wine "$folder\\qm520.exe" --version </dev/null | tr -d '\r')
  [ "$version" = "qm520 $(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")" ] ||
    fail "the installed qm520.exe --version said: $version"
  echo "installed qm520.exe: $version"
fi

# The uninstaller copies itself away and runs from there; wineserver -w waits for that copy.
wine "$folder\\Uninstall.exe" /S >"$work/uninstall.log" 2>&1 </dev/null || { cat "$work/uninstall.log"; fail "the silent uninstall failed"; }
wineserver -w
[ ! -e "$unix_folder" ] || fail "left behind: $(find "$unix_folder" | tr '\n' ' ')"
[ ! -e "$menu" ] || fail "left behind: the Start-menu folder $(ls "$menu" | tr '\n' ' ')"
! has_key "$uninstall_key" || fail "left behind: the installed programs' entry"
! has_key "$vendor_key" || fail "left behind: the registry key $vendor_key"
echo "uninstalled: nothing left"
