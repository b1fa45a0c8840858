#!/usr/bin/env bash
# Installs what the Windows build and its tests need on Debian 12: the mingw-w64 cross
# compilers with the -posix thread model, GoogleTest's sources, Wine for both architectures
# (wine32 needs the i386 architecture), zip and nsis (makensis) for the zip and the installer,
# locales (localedef's definitions, for the locales that pin Wine's code page in the tests),
# clang for the header check, the header-only CLI11 and nlohmann/json that qm520.exe uses, and
# sdcc, which builds the helper firmware Vend_Ax.hex on this machine for both packages.
set -euo pipefail
packages=(
  cmake
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  googletest
  wine wine64 wine32:i386
  zip nsis clang locales
  libcli11-dev nlohmann-json3-dev
  sdcc
)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  --no-install-recommends "${missing[@]}"
