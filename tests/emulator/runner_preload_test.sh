#!/usr/bin/env bash
# Where the runner finds its own preload library: beside it in the build tree, in the private
# folder of an install (cmake --install of the emulator package alone); without it the runner
# still runs the program and says under --verbose what is missing.
# Usage: runner_preload_test.sh RUNNER BUILD_DIR
set -u
runner=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
preloaded() {  # preloaded RUNNER: the library the runner says it preloads
  "$1" --verbose -- true 2>&1 | sed -n 's/^qm520-emu: preloading //p'
}

folder=$(cd "$(dirname "$runner")" && pwd)
[ "$(preloaded "$runner")" = "$folder/libqm520-emu-uevent.so" ] ||
  fail "the build tree's runner does not preload the library beside it: $("$runner" --verbose -- true 2>&1)"
# The child sees it first in LD_PRELOAD, umockdev's library after it, the caller's last.
seen=$(LD_PRELOAD=libc.so.6 "$runner" -- sh -c 'echo "$LD_PRELOAD"')
[ "$seen" = "$folder/libqm520-emu-uevent.so:libumockdev-preload.so.0:libc.so.6" ] ||
  fail "the program's LD_PRELOAD is '$seen'"

if cmake --install "$build" --component emulator --prefix "$work/prefix" >"$work/install.log" 2>&1; then
  installed=$(preloaded "$work/prefix/bin/qm520-emu")
  [ "$installed" = "$work/prefix/lib/qm520/libqm520-emu-uevent.so" ] ||
    fail "the installed runner preloads '$installed': $("$work/prefix/bin/qm520-emu" --verbose -- true 2>&1)"
else
  fail "cmake --install --component emulator: $(cat "$work/install.log")"
fi

mkdir "$work/alone"
cp "$runner" "$work/alone/qm520-emu"
output=$("$work/alone/qm520-emu" --verbose -- sh -c 'echo ran; exit 3' 2>"$work/err")
status=$?
[ $status -eq 3 ] && [ "$output" = ran ] || fail "without its library the runner did not run the program ($status, '$output')"
grep -q "no libqm520-emu-uevent.so beside the runner" "$work/err" ||
  fail "without its library the runner did not say so: $(cat "$work/err")"
"$work/alone/qm520-emu" -- true 2>"$work/err"
[ ! -s "$work/err" ] || fail "without --verbose the runner said: $(cat "$work/err")"

[ $failures -eq 0 ] && { echo "runner preload: all checks passed"; exit 0; }
exit 1
