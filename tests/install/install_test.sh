#!/bin/bash
# Installs the build into a fresh prefix and checks what lands where, that the link in bin/
# leads to the updater in its own folder, that the installed programs find the installed
# libraries (not the build tree's), and that a C program builds with pkg-config against the
# installed header and library and runs against the installed emulator.
set -u
build="$1"
host_source="$2"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

if ! cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
  cat "$prefix/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")

for file in "$libdir/libqmusb.so.1" "$libdir/libqmusb.so" "$libdir/libqmafx.so.1" include/qmusb.h \
            "$libdir/pkgconfig/qmusb.pc" lib/qm520/Qm520FirmwareUpdate lib/qm520/Vend_Ax.hex \
            share/qm520-emu/QM520I2.iic bin/qm520-emu lib/udev/rules.d/60-qm520-usb.rules \
            share/applications/qm520-firmware-update.desktop \
            share/icons/hicolor/32x32/apps/qm520-firmware-update.png \
            bin/qm520 share/man/man1/qm520.1.gz share/man/man1/Qm520FirmwareUpdate.1.gz \
            share/man/man1/qm520-emu.1.gz lib/python3/dist-packages/qmusb/__init__.py; do
  if [ -e "$prefix/$file" ]; then pass "$file"; else fail "$file is not installed"; fi
done
# The sample image is the emulated controller's: never where an installed qm520 or updater
# looks for the image by default.
for file in bin/Vend_Ax.hex bin/QM520I2.iic lib/qm520/QM520I2.iic "$libdir/libqmafx.so"; do
  [ -e "$prefix/$file" ] && fail "$file is installed"
done
[ "$(readlink "$prefix/$libdir/libqmusb.so.1")" = libqmusb.so.1.0.0 ] || fail "libqmusb.so.1 is not the SONAME link"

if [ "$(readlink "$prefix/bin/Qm520FirmwareUpdate")" = ../lib/qm520/Qm520FirmwareUpdate ]; then
  pass "bin/Qm520FirmwareUpdate is a relative link to lib/qm520/"
else
  fail "bin/Qm520FirmwareUpdate: $(ls -l "$prefix/bin/Qm520FirmwareUpdate" 2>&1)"
fi
# Started through the link, the program's own file is the one in lib/qm520/.
exe=$(QT_QPA_PLATFORM=offscreen timeout 20 strace -f -s 4096 -e trace=readlink -o /dev/stdout \
        "$prefix/bin/Qm520FirmwareUpdate" --version 2>/dev/null | sed -n 's|.*readlink("/proc/self/exe", "\([^"]*\)".*|\1|p' | head -n 1)
if [ "$exe" = "$prefix/lib/qm520/Qm520FirmwareUpdate" ]; then
  pass "the program's own path through the link is $exe"
else
  fail "the program's own path through the link is '$exe'"
fi
if env -u LD_LIBRARY_PATH "$prefix/bin/Qm520FirmwareUpdate" --version | grep -q 'FileDescription: Qm520FirmwareUpdate'; then
  pass "the installed updater starts"
else
  fail "the installed updater does not start"
fi
for program in "$prefix/lib/qm520/Qm520FirmwareUpdate" "$prefix/bin/qm520" "$prefix/bin/qm520-emu"; do
  libraries=$(env -u LD_LIBRARY_PATH ldd "$program")
  if grep -q "not found" <<<"$libraries"; then fail "$program misses libraries: $libraries"; fi
  if grep -E "libqm(usb|afx)" <<<"$libraries" | grep -vq "$prefix"; then
    fail "$program takes our libraries from outside the install: $libraries"
  fi
done

head -c 8 "$prefix/share/icons/hicolor/32x32/apps/qm520-firmware-update.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' ||
  fail "the icon is no PNG"
grep -qx 'Exec=Qm520FirmwareUpdate' "$prefix/share/applications/qm520-firmware-update.desktop" &&
  grep -qx 'Icon=qm520-firmware-update' "$prefix/share/applications/qm520-firmware-update.desktop" ||
  fail "the desktop entry does not start the updater with its icon"
for page in "$prefix"/share/man/man1/*.gz; do
  gzip -t "$page" && zcat "$page" | grep -q '^\.TH ' || fail "$page is no compressed manual page"
done

# The installed qm520 finds the helper but no image (none is installed where it looks): it says
# so, names --image and sends nothing; given the emulator's sample with --image, it updates.
emulated() { LD_LIBRARY_PATH="$prefix/$libdir" "$prefix/bin/qm520-emu" --eeprom "$prefix/eeprom.bin" -- "$@" </dev/null 2>&1; }
output=$(emulated "$prefix/bin/qm520" update)
status=$?
if [ $status -eq 4 ] && grep -q "no --image given and no QM520I2.iic beside qm520 or in $prefix/lib/qm520; the packages ship no controller image" <<<"$output" &&
   grep -q -- "--image FILE (nothing was sent)" <<<"$output"; then
  pass "the installed qm520 update without --image finds no image and says how to give one"
else
  fail "the installed qm520 update without --image: status $status, $output"
fi
output=$(emulated "$prefix/bin/qm520" update --image "$prefix/share/qm520-emu/QM520I2.iic")
status=$?
if [ $status -eq 0 ] && grep -q "Device Verified... 100% 256/256" <<<"$output"; then
  pass "the installed qm520 updates with --image and the emulator's sample"
else
  fail "the installed qm520 update --image the sample: status $status, $output"
fi

# A host program against the install alone.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs qmusb)
if cc -o "$prefix/host" "$host_source" $flags && grep -q -- "-I$prefix/" <<<"$flags"; then
  pass "a C program builds with pkg-config --cflags --libs qmusb ($flags)"
  output=$(LD_LIBRARY_PATH="$prefix/$libdir" "$prefix/bin/qm520-emu" --firmware-version 1.2 -- "$prefix/host" 1.2 2>&1)
  if grep -q "host: all checks passed" <<<"$output"; then pass "it runs on the installed library"; else fail "$output"; fi
else
  fail "a C program does not build with pkg-config: $flags"
fi

if [ $failures -eq 0 ]; then echo "all passed"; exit 0; fi
echo "$failures failed"; exit 1
