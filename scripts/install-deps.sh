#!/usr/bin/env bash
# Installs what the project needs on a fresh Debian 12 machine, one set at a
# time:
#   install-deps.sh run       building and running talonar and talonar-sim
#   install-deps.sh package   that and making the Debian package (scripts/package.sh)
#   install-deps.sh windows   the Windows cross build and Wine to run it
#   install-deps.sh [test]    everything: all of those and every test tool
# Safe to run again: packages already present are skipped.
set -euo pipefail

set_name=${1:-test}

# The window and the simulator. rsvg-convert makes the icon's sizes, which
# any tree that builds the window asks for.
run_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-liberation2 fontconfig librsvg2-bin
)
# The Debian package on top of that: Debian's build flags, the changelog's
# version and the shared-library scan of the Depends field (dpkg-dev), and
# file, with which CPack picks the programs out for that scan.
package_packages=(dpkg-dev file)
# The tests, benchmarks and fuzzers on top of those.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth
  xdotool x11-utils openbox dbus at-spi2-core
  python3 python3-pyatspi gir1.2-atspi-2.0 python3-gi python3-xlib python3-pil
  locales
  lintian desktop-file-utils
)
# The Windows cross build and Wine for its tests (procps: pgrep, to find a
# running Wine session; librsvg2-bin and icoutils: talonar.exe's icon; nsis:
# the setup program; the i686 compilers and wine32, from Debian's i386
# architecture: the 32-bit build, whose tests run in 64-bit prefixes).
windows_packages=(cmake make libgtest-dev g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix nsis
                  wine64 wine32:i386 wine procps librsvg2-bin icoutils
                  pandoc)  # the technician's guide as a page for Windows

case $set_name in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
  *)
    echo "install-deps.sh: no set '$set_name' (run, package, windows or test)" >&2
    exit 2
    ;;
esac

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
  # wine32 is an i386 package: the architecture first, then the lists that
  # name its packages.
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

# A Russian locale, so tests can show amounts keep their "." under it.
if [ "$set_name" = test ] && ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
