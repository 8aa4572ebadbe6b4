#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine.
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-liberation2 fontconfig
  clang libclang-rt-14-dev
  xvfb xauth
  xdotool x11-utils openbox dbus at-spi2-core
  python3 python3-pyatspi gir1.2-atspi-2.0 python3-gi python3-xlib python3-pil
  locales
  dpkg-dev file lintian desktop-file-utils librsvg2-bin
)
# The Windows cross build and Wine for its tests (procps: pgrep, to find a
# running Wine session); `install-deps.sh windows` installs only these.
windows_packages=(cmake make libgtest-dev g++-mingw-w64-x86-64-posix wine64 wine procps)
if [ "${1:-}" = windows ]; then packages=(); fi
packages+=("${windows_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

# A Russian locale, so tests can show amounts keep their "." under it.
if [ "${1:-}" != windows ] && ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
