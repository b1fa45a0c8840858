#!/usr/bin/env bash
# The NSIS installer of this build as users meet it, in fresh Wine prefixes of its own:
#  - a table of steps from the previous release's installer through upgrades, reinstalls and
#    uninstalls, after which the user's own Vend_Ax.hex and QM520I2.iic keep their bytes;
#  - folders named with accents, Cyrillic, CJK and spaces (each install moving the one before):
#    the files, the uninstall entry (read from the registry) and the three shortcuts (read as
#    Explorer reads them) name that folder, and the earlier folder is gone; the longest folder
#    the installer takes, and one character more refused;
#  - a running updater: the install refuses (exit 5, nothing changed), the uninstall leaves the
#    files in use to the next restart, and after `wineboot -r` nothing is left, not even the
#    uninstaller's folder in %TEMP%;
#  - the win64 installer on 32-bit Windows (a WINEARCH=win32 prefix) refuses with exit 3;
#  - the installer's version information.
# Usage: installer_cycle.sh BUILD_DIR ARCH SHORTCUT_TARGET_EXE PREVIOUS_RELEASE_CMAKE
set -euo pipefail
build=$1 arch=$2 shortcut_target=$3 previous_config=$4
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all LC_ALL=C.UTF-8
# No Mono or Gecko; no desktop entries of the host made from the Start-menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
work=$(mktemp -d)
updater_pids=""
cleanup() {
  [ -z "$updater_pids" ] || kill -9 $updater_pids 2>/dev/null || true
  for prefix in "$work"/prefix-*; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
started=$SECONDS

# ---- The installers: this build's, and the previous release's made from the same files ----
cpack -G NSIS --config "$build/CPackConfig.cmake" -B "$work/new" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
printf 'set(QM520_BUILD_CONFIG "%s")\ninclude("%s")\n' "$build/CPackConfig.cmake" "$previous_config" >"$work/previous.cmake"
cpack -G NSIS --config "$work/previous.cmake" -B "$work/previous" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack of the previous release"; }
new=$(ls "$work"/new/*.exe) previous=$(ls "$work"/previous/*.exe)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

# Its version information: each key followed by its value among the file's UTF-16 strings.
strings -el "$new" >"$work/strings"
for pair in "CompanyName=Vantrel, LLC" "ProductName=QM520-USB" "ProductVersion=$version" "FileVersion=$version"; do
  grep -A1 -x "${pair%%=*}" "$work/strings" | grep -qx "${pair#*=}" || fail "the installer's version information has no ${pair/=/ }"
done
grep -A1 -x FileDescription "$work/strings" | grep -q "installer" || fail "the installer's version information has no FileDescription"
echo "installer: $(basename "$new"), version information $version"

# ---- Helpers ----
fresh_prefix() { # NAME [WINEARCH]
  export WINEPREFIX="$work/prefix-$1"
  if [ -n "${2:-}" ]; then
    WINEARCH=$2 bash "$here/../wine_prefix.sh" "$WINEPREFIX" || fail "making the prefix $1"
  else
    bash "$here/../wine_prefix.sh" "$WINEPREFIX" || fail "making the prefix $1"
  fi
}
unix() { # a C:\ path in the current prefix
  local path=${1#C:\\}
  echo "$WINEPREFIX/drive_c/${path//\\//}"
}
# Waits (60 s at most) until no uninstaller copy (%TEMP%\~nsuN.tmp\Un.exe) of this prefix runs:
# the copy goes on after the uninstaller started has returned. (wineserver -w would wait for
# the running updater too.)
# The process ids of this prefix whose command line holds PATTERN (grep -i).
prefix_pids() {
  local file pid
  for file in $(grep -lai -- "$1" /proc/[0-9]*/cmdline 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/cmdline}
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
  return 0
}
wait_for_uninstaller_copy() {
  for _ in $(seq 1 600); do
    [ -n "$(prefix_pids '~nsu')" ] || return 0
    sleep 0.1
  done
  fail "the uninstaller's copy did not end"
}
run() { # EXPECTED_EXIT_CODE WHAT COMMAND... (a Windows program)
  local expected=$1 what=$2 code=0
  shift 2
  wine "$@" >"$work/run.log" 2>&1 </dev/null || code=$?
  wait_for_uninstaller_copy
  [ "$code" = "$expected" ] || { cat "$work/run.log"; fail "$what: exit code $code, not $expected"; }
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QM520-USB'
# The uninstall entry as "name=type:value" lines (the installer keeps it in the 32-bit view).
entry() {
  rm -f "$work/entry.reg"
  wine reg export "$uninstall_key" "$work/entry.reg" /reg:32 /y >/dev/null 2>&1 </dev/null || return 0
  iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r' | sed -n 's/^"\([^"]*\)"=\(.*\)$/\1=\2/p' |
    sed -e 's/="\(.*\)"$/=sz:\1/' -e 's/\\\\/\\/g' -e 's/\\"/"/g'
}
entry_value() { entry | sed -n "s/^$1=//p"; }
menu() { echo "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/QM520-USB"; }
leftover_temp() { find "$WINEPREFIX/drive_c/users" -maxdepth 4 -name '~nsu*' 2>/dev/null; }
default_folder() {
  if [ "$arch" = x86_64 ]; then echo 'C:\Program Files\QM520-USB'; else echo 'C:\Program Files (x86)\QM520-USB'; fi
}
# The program files: those the installer carries beside the firmware files.
installed_files=$(find "$work"/new/_CPack_Packages/*/NSIS/qm520-*/ -type f -printf '%f\n' | sort)

# The user's own firmware files: bytes no build makes.
head -c 512 /dev/urandom >"$work/user.iic"
printf ':03000000020003F8\r\n:00000001FF\r\n' >"$work/user.hex"
# A stand-in of ours that an earlier install put in place and recorded: other bytes than the
# package's, known by its size and FNV-1a hash as the installer records them.
printf ':00000001FF\r\n' >"$work/earlier.hex"
fnv1a() {
  local hash=2166136261 byte
  for byte in $(od -An -v -tu1 "$1"); do
    hash=$((((hash ^ byte) * 16777619) & 0xFFFFFFFF))
  done
  printf '%d:%08X' "$(stat -c %s "$1")" "$hash"
}
# The previous release's stand-in helper, which its installer made here carries.
previous_helper=$here/previous_release_helper.hex
[ "$(fnv1a "$previous_helper")" = "$(sed -n 's/^set(CPACK_QM520_EARLIER_FIRMWARE "\([^ ]*\) .*/\1/p' "$build/CPackConfig.cmake")" ] ||
  fail "the previous release's Vend_Ax.hex, which its installer made here carries, is not among the earlier releases' (CPACK_QM520_EARLIER_FIRMWARE)"
cmp -s "$previous_helper" "$build/bin/Vend_Ax.hex" && fail "this build's Vend_Ax.hex is still the previous release's stand-in"
[ "$(fnv1a "$build/bin/QM520I2.iic")" = "$(sed -n 's/^set(CPACK_QM520_EARLIER_FIRMWARE "[^ ]* \([^ "]*\)".*/\1/p' "$build/CPackConfig.cmake")" ] ||
  fail "this build's sample QM520I2.iic, which the previous release's installer made here carries, is not among the earlier releases' (CPACK_QM520_EARLIER_FIRMWARE)"
file_is() { # FOLDER NAME user|package|previous|earlier|none
  local want
  # This package carries no image: only the previous release's installer puts one in place.
  if [ "$3" = none ]; then
    [ ! -e "$(unix "$1")/$2" ] || fail "$1\\$2 is there: no install of this package leaves one of ours"
    return
  fi
  case $3 in
    user) want=$work/user.${2##*.} ;;
    package) want=$build/bin/$2 ;;
    # The previous release's installer: its stand-in helper, and this build's sample image.
    previous) if [ "$2" = Vend_Ax.hex ]; then want=$previous_helper; else want=$build/bin/$2; fi ;;
    earlier) want=$work/earlier.hex ;;
  esac
  cmp -s "$(unix "$1")/$2" "$want" || fail "$1\\$2 is not the $3's"
}
firmware_is() { # FOLDER VEND_AX_KIND [QM520I2_KIND]
  file_is "$1" Vend_Ax.hex "$2"
  file_is "$1" QM520I2.iic "${3:-$2}"
}
# Every program file of the package is in FOLDER, with one Uninstall.exe, and the entry,
# the shortcuts and the registry name FOLDER.
installed_in() { # FOLDER
  local folder=$1 dir file lines
  dir=$(unix "$folder")
  for file in $installed_files Uninstall.exe; do
    [ -f "$dir/$file" ] || fail "$folder has no $file"
  done
  [ ! -e "$dir/QM520-USB uninstall.txt" ] || fail "the note of an earlier uninstall stayed in $folder"
  lines=$(entry)
  for want in "DisplayName=sz:QM520-USB" "DisplayVersion=sz:$version" "Publisher=sz:Vantrel, LLC" \
    "InstallLocation=sz:$folder" "UninstallString=sz:\"$folder\\Uninstall.exe\"" \
    "QuietUninstallString=sz:\"$folder\\Uninstall.exe\" /S" "DisplayIcon=sz:$folder\\Qm520FirmwareUpdate.exe,0" \
    "NoModify=dword:00000001" "NoRepair=dword:00000001"; do
    grep -qxF "$want" <<<"$lines" || fail "the uninstall entry has no $want; it holds:
$lines"
  done
  # EstimatedSize: a DWORD of KiB, within the folder's size
  local size kib
  size=$(sed -n 's/^EstimatedSize=dword://p' <<<"$lines")
  [ -n "$size" ] || fail "the uninstall entry has no DWORD EstimatedSize"
  kib=$(du -sk --apparent-size "$dir" | cut -f1)
  [ $((16#$size)) -gt 0 ] && [ $((16#$size)) -le $((kib + 4)) ] || fail "EstimatedSize $((16#$size)) KiB for a folder of $kib KiB"
  for link in "QM520-USB Firmware Update.lnk=Qm520FirmwareUpdate.exe" "QM520-USB README.lnk=README-Windows.txt" "Uninstall.lnk=Uninstall.exe"; do
    wine "$shortcut_target" "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\QM520-USB\\${link%%=*}" \
      "$folder\\${link#*=}" >"$work/link.log" 2>&1 </dev/null || fail "the shortcut ${link%%=*} points to $(cat "$work/link.log"), not $folder\\${link#*=}"
  done
}
# Nothing of the install is left but the user's files (and the note naming them when there are).
uninstalled_from() { # FOLDER [user]
  local folder=$1 dir
  dir=$(unix "$folder")
  [ -z "$(entry)" ] || fail "the uninstall entry is left"
  [ ! -e "$(menu)" ] || fail "the Start-menu folder is left"
  ! wine reg query 'HKLM\Software\Vantrel, LLC' /reg:32 >/dev/null 2>&1 </dev/null || fail "the vendor's registry key is left"
  if [ "${2:-}" = user ]; then
    [ "$(ls "$dir" | sort | tr '\n' '|')" = "QM520-USB uninstall.txt|QM520I2.iic|Vend_Ax.hex|" ] ||
      fail "$folder holds $(ls "$dir" | tr '\n' ' ')after the uninstall"
    iconv -f UTF-16 -t UTF-8 "$dir/QM520-USB uninstall.txt" | grep -q "Vend_Ax.hex" || fail "the uninstaller's note does not name Vend_Ax.hex"
    iconv -f UTF-16 -t UTF-8 "$dir/QM520-USB uninstall.txt" | grep -q "QM520I2.iic" || fail "the uninstaller's note does not name QM520I2.iic"
  else
    [ ! -e "$dir" ] || fail "left behind in $folder: $(ls "$dir" | tr '\n' ' ')"
  fi
}
quiet_uninstall() { # EXPECTED_EXIT_CODE: runs the entry's QuietUninstallString as Settings does
  local command exe
  command=$(entry_value QuietUninstallString)
  command=${command#sz:}
  exe=${command#\"}
  exe=${exe%%\"*}
  [ "$command" = "\"$exe\" /S" ] || fail "QuietUninstallString is $command"
  run "$1" "the uninstall" "$exe" /S
}

# ---- The user's firmware files through every step, in the default folder ----
fresh_prefix main
folder=$(default_folder)
steps=(
  # step        whose Vend_Ax.hex, QM520I2.iic after it
  "previous     previous previous"
  "user_files   user    user"
  "install      user    user"
  "install      user    user"
  "earlier_ours earlier user"
  "install      package user"
  "user_files   user    user"
  "uninstall    user    user"
  "install      user    user"
  "uninstall    user    user"
)
for step in "${steps[@]}"; do
  read -r action helper image <<<"$step"
  case $action in
    previous) run 0 "the previous release's install" "$previous" /S ;;
    user_files) cp "$work/user.iic" "$(unix "$folder")/QM520I2.iic" && cp "$work/user.hex" "$(unix "$folder")/Vend_Ax.hex" ;;
    earlier_ours)
      cp "$work/earlier.hex" "$(unix "$folder")/Vend_Ax.hex"
      wine reg add 'HKLM\Software\Vantrel, LLC\QM520-USB' /v Vend_Ax.hex /d "$(fnv1a "$work/earlier.hex")" /f /reg:32 >/dev/null 2>&1 </dev/null ;;
    install) run 0 "the install" "$new" /S && installed_in "$folder" ;;
    uninstall) quiet_uninstall 0 && uninstalled_from "$folder" user ;;
  esac
  firmware_is "$folder" "$helper" "$image"
  echo "step $action: Vend_Ax.hex is the $helper's, QM520I2.iic the $image's"
done
rm -rf "$(unix "$folder")"
run 0 "the previous release's install" "$previous" /S
firmware_is "$folder" previous
run 0 "the install over it" "$new" /S
firmware_is "$folder" package none
quiet_uninstall 0
uninstalled_from "$folder"
echo "an install over the previous release puts our helper in place of its stand-in and takes its sample image away; its uninstall leaves nothing"
# The sample image of an earlier release left in the folder without its install
mkdir -p "$(unix "$folder")"
cp "$build/bin/QM520I2.iic" "$(unix "$folder")/QM520I2.iic"
run 0 "a first install" "$new" /S
firmware_is "$folder" package none
quiet_uninstall 0
uninstalled_from "$folder"
echo "a first install puts the helper in place and takes an earlier sample image of ours away; its uninstall leaves nothing"

# ---- Folders with other names; each install moves the one before ----
long='C:\'$(printf 'L%.0s' $(seq 1 120))'\'$(printf 'M%.0s' $(seq 1 111))
[ ${#long} -eq 235 ] || fail "the long name has ${#long} characters"
folders=(
  'C:\Прибор\QM'
  'C:\Program Files\測試 資料夾\QM520 USB'
  "C:\\dbl\\Qualité d'essai"
  "$long"
)
before=""
for folder in "${folders[@]}"; do
  # /D= takes the rest of the command line as it stands, spaces and all, but no quotes: Wine
  # quotes an argument with spaces, so the words go as arguments of their own
  read -ra words <<<"/D=$folder"
  run 0 "the install to $folder" "$new" /S "${words[@]}"
  installed_in "$folder"
  if [ -z "$before" ]; then
    cp "$work/user.iic" "$(unix "$folder")/QM520I2.iic" && cp "$work/user.hex" "$(unix "$folder")/Vend_Ax.hex"
  else
    [ ! -e "$(unix "$before")" ] || fail "moving from $before left $(ls "$(unix "$before")" | tr '\n' ' ')"
    # nor the folders the install made for it (the first below C:\ or below Program Files)
    case $before in
      'C:\Program Files\'*) made=$(cut -d'\' -f1-3 <<<"$before") ;;
      *) made=$(cut -d'\' -f1-2 <<<"$before") ;;
    esac
    [ ! -e "$(unix "$made")" ] || fail "moving from $before left the folder $made"
    firmware_is "$folder" user
  fi
  moved=""
  [ -z "$before" ] || moved="; $before is gone, the user's firmware files came along"
  echo "installed to $folder: files, entry and shortcuts name it$moved"
  before=$folder
done
quiet_uninstall 0
uninstalled_from "$before" user
rm -rf "$(unix "$before")"
run 4 "the install to a folder of 236 characters" "$new" /S "/D=${long}N"
[ ! -e "$(unix "${long}N")" ] && [ -z "$(entry)" ] || fail "the refused install left something"
echo "a folder of 236 characters is refused (exit 4), one of 235 works"

# ---- A running updater ----
folder=$(default_folder)
run 0 "the install" "$new" /S
dir=$(unix "$folder")
# Started as the Start-menu entry starts it; it waits in the library's box (no driver). Wine
# may run it in a process of its own beside the one started here: found by its command line.
(cd "$dir" && exec wine "$folder\\Qm520FirmwareUpdate.exe" </dev/null >/dev/null 2>&1) &
updater_pids=$!
running=""
for _ in $(seq 1 600); do
  for pid in $(prefix_pids 'Qm520FirmwareUpdate\.exe'); do
    grep -qi 'qmusb\.dll' "/proc/$pid/maps" 2>/dev/null && running=$pid
  done
  [ -z "$running" ] || break
  sleep 0.1
done
[ -n "$running" ] || fail "the updater did not start"
updater_pids="$updater_pids $running"
stamp=$(cd "$dir" && ls -l --time-style=+%s.%N)
run 5 "the install over a running updater" "$new" /S
[ "$(cd "$dir" && ls -l --time-style=+%s.%N)" = "$stamp" ] || fail "the refused install changed $folder"
[ -n "$(entry)" ] || fail "the refused install removed the uninstall entry"
echo "an install over a running updater is refused with exit 5 and changes nothing"
# Uninstall.exe returns once its copy in %TEMP% runs: 0 here, whatever the copy's outcome.
quiet_uninstall 0
[ -z "$(entry)" ] || fail "the uninstall entry is left"
[ "$(ls "$dir" | sort | tr '\n' ' ')" = "Qm520FirmwareUpdate.exe qmUSB.dll " ] ||
  fail "the uninstall with the updater running left $(ls "$dir" | tr '\n' ' ')"
kill $updater_pids 2>/dev/null || true
wait 2>/dev/null || true
updater_pids=""
wineserver -w
wineboot -r >/dev/null 2>&1 </dev/null
wineserver -w
[ ! -e "$dir" ] || fail "after the restart $folder still holds $(ls "$dir" | tr '\n' ' ')"
[ -z "$(leftover_temp)" ] || fail "after the restart the uninstaller left $(leftover_temp)"
echo "an uninstall with the updater running leaves the files in use to the restart; after it nothing is left, in %TEMP% neither"

# ---- The win64 package on 32-bit Windows ----
if [ "$arch" = x86_64 ]; then
  fresh_prefix win32 win32
  run 3 "the win64 install on 32-bit Windows" "$new" /S
  [ ! -e "$WINEPREFIX/drive_c/Program Files/QM520-USB" ] && [ -z "$(entry)" ] || fail "the refused install left something"
  echo "the win64 installer refuses 32-bit Windows with exit 3"
fi
echo "installer cycle: all passed in $((SECONDS - started)) s"
