#!/usr/bin/env bash
# Installs what building, testing and running the project needs on Debian 12.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libusb-1.0-0-dev libumockdev-dev umockdev
  qt6-base-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  fxload cycfx2prog xxd sdcc sdcc-ucsim
  sigrok-cli sigrok-firmware-fx2lafw hdmi2usb-fx2-firmware ixo-usb-jtag usbutils
  xvfb xauth x11-apps netpbm
  python3 python3-pytest python3-setuptools python3-wheel python3-pip python3-venv
  file lintian strace
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
