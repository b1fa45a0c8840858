#!/usr/bin/env bash
# Builds the Debian packages from a build folder (default build/): libqmusb1, libqmusb-dev,
# qm520, qm520-emu and python3-qmusb. Checks them with lintian, installs them with apt (qm520
# with only the library first), runs the installed programs against an emulated controller, and
# purges them again, checking that nothing of them is left.
# It changes the machine, so it runs only as root (as CI does) and says so otherwise. A
# previous install of the packages is removed first, and the packages are removed on every way
# out, so that no other test ever finds installed files; --remove-only does just that.
# One run at a time: a second one waits for the first.
#   tools/test-package.sh [--remove-only] [BUILD_DIR]
#   tools/test-package.sh --help    prints this and changes nothing
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-} in -h | --help)
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
  exit 0 ;;
esac
remove_only=false
if [ "${1:-}" = --remove-only ]; then
  remove_only=true
  shift
fi
build=${1:-$top/build}
packages=(libqmusb1 libqmusb-dev qm520 qm520-emu python3-qmusb)

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the packages needs root"
  exit 0
fi
exec 9>/tmp/qm520-package-test.lock
flock 9

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"
}
# Purges those of the packages that dpkg knows (installed, or configuration left behind).
remove_packages() {
  local known=()
  for package in "${packages[@]}"; do
    if dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^[a-z][a-z]'; then
      known+=("$package")
    fi
  done
  [ ${#known[@]} -eq 0 ] || apt_get purge "${known[@]}" >/dev/null
}
fail() {
  echo "FAIL: $*"
  exit 1
}

remove_packages
$remove_only && exit 0
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'remove_packages; rm -rf "$work"' EXIT

echo "-- cpack"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
# The upstream version; the packages' own adds a revision (1.0.0.1-1).
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
debs=()
for package in "${packages[@]}"; do
  found=("$build/packages/${package}_${version}"-*_{"$arch",all}.deb)
  deb=""
  for candidate in "${found[@]}"; do [ -f "$candidate" ] && deb=$candidate; done
  [ -n "$deb" ] || fail "cpack made no ${package}_${version}-REVISION_${arch}.deb nor ..._all.deb"
  debs+=("$deb")
done
ls "$build/packages"

# The package of each file, from the names of the packages' files.
deb_of() {
  local deb
  for deb in "${debs[@]}"; do
    case $(basename "$deb") in "$1"_*) echo "$deb"; return ;; esac
  done
}

echo "-- lintian"
status=0
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" >"$work/lintian.txt" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
[ "$status" -eq 0 ] || fail "lintian found errors"
# What a library split as Debian splits one must not show.
for tag in package-name-doesnt-match-sonames link-to-shared-library-in-wrong-package maintscript-calls-ldconfig; do
  ! grep -q ": $tag" "$work/lintian.txt" || fail "lintian: $tag"
done

echo "-- the library's package: its shlibs file and the ldconfig trigger, no maintainer scripts"
control=$(dpkg-deb --ctrl-tarfile "$(deb_of libqmusb1)" | tar t | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$control" = "control md5sums shlibs triggers " ] || fail "libqmusb1's control files are: $control"
[ "$(dpkg-deb -I "$(deb_of libqmusb1)" triggers)" = "activate-noawait ldconfig" ] ||
  fail "libqmusb1 does not activate the ldconfig trigger"
dpkg-deb -I "$(deb_of libqmusb1)" shlibs | grep -qx "libqmusb 1 libqmusb1 (>= $version)" ||
  fail "libqmusb1's shlibs file does not name libqmusb.so.1"
for deb in "${debs[@]}"; do
  for script in preinst postinst prerm postrm; do
    if dpkg-deb -I "$deb" "$script" 2>/dev/null | grep -q ldconfig; then
      fail "$(basename "$deb"): $script calls ldconfig"
    fi
  done
done

echo "-- install with apt: qm520 brings only libqmusb1"
apt_get install --no-install-recommends "$(deb_of qm520)" "$(deb_of libqmusb1)" >/dev/null
for package in libqmusb-dev qm520-emu python3-qmusb; do
  if dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii'; then
    fail "$package came with qm520"
  fi
done
[ ! -e /usr/include/qmusb.h ] && [ ! -e /usr/lib/libqmusb.so ] || fail "qm520 brought the development files"
# (The cache read whole first: grep -q would end the pipe early, and pipefail fail it.)
cache=$(ldconfig -p)
grep -Eq 'libqmusb\.so\.1 .*=> (/usr)?/lib/libqmusb\.so\.1$' <<<"$cache" ||
  fail "after the install the loader's cache does not know /usr/lib/libqmusb.so.1 (the ldconfig trigger)"
env -i PATH=/usr/bin:/bin qm520 --version >/dev/null || fail "qm520 with only libqmusb1 does not run"

echo "-- install with apt: the rest"
apt_get install --no-install-recommends "${debs[@]}" >/dev/null
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Package} ${Version} ${Status}\n' "$package"
done

# The installed programs, with nothing of the build tree: a clean environment, another folder.
cd "$work"
run() {
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work" LANG=C.UTF-8 QM520_USB_TIMEOUT_MS=1000 "$@"
}
for program in qm520 qm520-emu Qm520FirmwareUpdate; do
  [ "$(run sh -c "command -v $program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done
[ "$(readlink -f /usr/bin/Qm520FirmwareUpdate)" = /usr/lib/qm520/Qm520FirmwareUpdate ] ||
  fail "/usr/bin/Qm520FirmwareUpdate does not lead to /usr/lib/qm520"
if ldd /usr/bin/qm520 /usr/lib/qm520/Qm520FirmwareUpdate | grep -E "not found|$top"; then
  fail "an installed program needs a library it cannot find, or one from the build tree"
fi

echo "-- qm520 list"
run qm520-emu --controllers 2 -- qm520 list | tee list.txt
[ "$(grep -c '04b4:8613' list.txt)" -eq 2 ] || fail "qm520 list does not show the two controllers"

echo "-- qm520 query --json"
# Exits non-zero unless FILE holds JSON whose firmware_version is VERSION.
firmware_is() {
  run python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1]))["firmware_version"] != sys.argv[2])' "$@"
}
run qm520-emu --firmware-version 1.1 -- qm520 query --json | tee query.json
firmware_is query.json 1.1 || fail "qm520 query --json does not report firmware 1.1"

echo "-- the sample image: only in qm520-emu, never where the installed updater and qm520 look"
# On a real controller the sample serves no descriptors after a C2 boot: an updater that found
# it by default would write a controller that only the EEPROM-disconnect jumper brings back.
sample=/usr/share/qm520-emu/QM520I2.iic
[ -f /usr/lib/qm520/Vend_Ax.hex ] || fail "no helper firmware beside the installed updater"
for file in /usr/lib/qm520/QM520I2.iic /usr/bin/QM520I2.iic; do
  [ ! -e "$file" ] || fail "$file is installed"
done
[ "$(dpkg -S "$sample" 2>/dev/null)" = "qm520-emu: $sample" ] || fail "$sample is not qm520-emu's"
for package in libqmusb1 libqmusb-dev qm520 python3-qmusb; do
  ! dpkg -L "$package" | grep -q 'QM520I2\.iic' || fail "$package ships a QM520I2.iic"
done

echo "-- qm520 update without --image: no image found, nothing sent"
status=0
run qm520-emu --eeprom eeprom.bin -- qm520 update </dev/null >noimage.txt 2>&1 || status=$?
cat noimage.txt
[ "$status" -eq 4 ] || fail "qm520 update without an image exited $status, not 4"
grep -q "no --image given and no QM520I2.iic beside qm520 or in /usr/lib/qm520" noimage.txt &&
  grep -q "the packages ship no controller image" noimage.txt && grep -q -- "--image FILE" noimage.txt ||
  fail "qm520 update without an image does not say how to give one"
grep -q "nothing was sent" noimage.txt || fail "qm520 update without an image does not say nothing was sent"
run qm520-emu --eeprom eeprom.bin -- qm520 query --json | tee before.json
firmware_is before.json 1.1 || fail "after the refused update the controller does not report 1.1"

echo "-- qm520 update --image (the helper from /usr/lib/qm520), then the controller after a power cycle"
run qm520-emu --eeprom eeprom.bin -- qm520 update --image "$sample" </dev/null
run qm520-emu --eeprom eeprom.bin -- qm520 query --json | tee after.json
firmware_is after.json 1.2 || fail "after the update the controller does not report 1.2"
cmp -n "$(stat -c %s "$sample")" eeprom.bin "$sample" || fail "the EEPROM does not hold the sample image"

echo "-- Qm520FirmwareUpdate: the link, the library, the version"
run Qm520FirmwareUpdate --version | grep -q 'FileDescription: Qm520FirmwareUpdate' ||
  fail "Qm520FirmwareUpdate --version failed"

echo "-- a C host program built with pkg-config against the installed header and library"
run sh -c 'cc -o host "$1" $(pkg-config --cflags --libs qmusb)' sh "$top/tests/qmusb/c_host.c"
run qm520-emu --firmware-version 1.2 -- ./host 1.2 | tail -1 | grep -q 'all checks passed' ||
  fail "the C host program failed against the installed library"

echo "-- the installed Python package on the installed library"
run qm520-emu --controllers 2 -- python3 -c '
import qmusb
print(qmusb.__file__)
assert [found.firmware_version for found in qmusb.list_controllers()] == [(1, 1), (1, 1)]
assert qmusb.Controller(1).echo(0xF0) == 0xF0
maps = open("/proc/self/maps").read().split()
print(sorted({path for path in maps if "libqmusb" in path}))' | tee python.txt
grep -qx "/usr/lib/python3/dist-packages/qmusb/__init__.py" python.txt &&
  grep -q "'/usr/lib/libqmusb" python.txt || fail "python3 did not use the installed package and library"

echo "-- the demo's terminal tour on the installed programs (qm520-emu --power-cycle among them)"
run bash "$top/tools/demo.sh" --tour --bin /usr/bin </dev/null >tour.txt 2>&1 || { cat tour.txt; fail "the demo's tour failed"; }
grep -q "0  bus 001 port 1  04b4:8613  firmware 1.2" tour.txt || fail "the tour did not end at firmware 1.2"
grep -qF -- "qm520 update --image $sample" tour.txt || fail "the tour did not update with the emulator's sample image"
[ ! -e /usr/lib/qm520/QM520I2.iic ] || fail "the tour left an image beside the installed updater"

echo "-- the demo's window on the installed programs: the updater from a private copy with the sample"
run bash "$top/tools/demo.sh" --shot window.png --bin /usr/bin </dev/null >window.txt 2>&1 || { cat window.txt; fail "the demo's window failed"; }
head -c 8 window.png | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' || { cat window.txt; fail "the demo's window gave no picture"; }
[ ! -e /usr/lib/qm520/QM520I2.iic ] || fail "the demo's window left an image beside the installed updater"

echo "-- remove"
files=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\.||')
remove_packages
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^[a-z][a-z]'; then
    fail "$package is still known to dpkg after the purge"
  fi
done
left=$(for file in $files; do [ -e "$file" ] || [ -L "$file" ] && echo "$file"; done; true)
for package in "${packages[@]}"; do
  [ -e "/usr/share/doc/$package" ] && left+=" /usr/share/doc/$package"
done
for folder in /usr/lib/qm520 /usr/share/qmusb /usr/lib/python3/dist-packages/qmusb; do
  [ -e "$folder" ] && left+=" $folder"
done
[ -z "${left// /}" ] || fail "left after removal: $left"
cache=$(ldconfig -p)
! grep -q libqmusb <<<"$cache" || fail "after the purge the loader's cache still knows libqmusb (the ldconfig trigger)"
echo "removed, nothing left"
