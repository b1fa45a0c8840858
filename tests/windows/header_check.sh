#!/usr/bin/env bash
# qmusb.h as MSVC-style and mingw C and C++ compilers see it: header_check.c must compile with
# every warning an error, and its undefined symbols must be exactly ten that the import library
# defines (so a host built with either toolchain links against qmUSB.lib).
# Usage: header_check.sh ARCH(i686|x86_64) QMUSB_INCLUDE_DIR IMPORT_LIBRARY NM
set -euo pipefail
arch=$1 include=$2 library=$3 nm=$4
source="$(dirname "$0")/header_check.c"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
defined=$("$nm" "$library" | awk '$2 == "T" || $2 == "I" { print $3 }' | sort -u)
status=0

check() {
  local name=$1
  shift
  if ! "$@" -I"$include" -c "$source" -o "$work/$name.obj" 2>"$work/$name.log"; then
    echo "FAILED: $name does not compile qmusb.h cleanly:"
    cat "$work/$name.log"
    status=1
    return
  fi
  local undefined missing
  undefined=$("$nm" -u "$work/$name.obj" | awk '{ print $NF }' | sort -u)
  if [ "$(wc -l <<<"$undefined")" -ne 10 ]; then
    echo "FAILED: $name needs other symbols than the ten:" $undefined
    status=1
  fi
  missing=$(comm -23 <(echo "$undefined") <(echo "$defined"))
  if [ -n "$missing" ]; then
    echo "FAILED: $name needs symbols that $library does not define:" $missing
    status=1
  fi
  echo "$name: $(echo $undefined)"
}

strict=(-Wall -Wextra -pedantic -Werror)
check msvc-c clang --target="$arch-pc-windows-msvc" -ffreestanding -std=c99 "${strict[@]}" -x c
check msvc-c++ clang --target="$arch-pc-windows-msvc" -ffreestanding -std=c++17 "${strict[@]}" -x c++
check mingw-c "$arch-w64-mingw32-gcc-posix" -std=c99 "${strict[@]}" -x c
check mingw-c++ "$arch-w64-mingw32-g++-posix" -std=c++17 "${strict[@]}" -x c++
exit "$status"
