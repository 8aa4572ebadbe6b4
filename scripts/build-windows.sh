#!/usr/bin/env bash
# Cross-builds for Windows and prints the paths of what it made:
#   build-windows/talonar-windows-<version>-x64.zip   64-bit, from build-windows/
#   build-windows/talonar-windows-<version>-x86.zip   32-bit, from build-windows-x86/
#   build-windows/talonar-setup-<version>.exe         the setup program, for
#                                                     32- and 64-bit Windows
# Each zip holds talonar.exe, talonar-cli.exe, talonar_link.dll, its import
# library talonar_link.lib, link.h and protocol.h, README.txt and the
# technician's guide, doc/guide-ru.html.
#   scripts/build-windows.sh           build and package
#   scripts/build-windows.sh --test    also run the 64-bit tests under Wine
# Installs mingw-w64, NSIS, pandoc and Wine first when they are missing.
# The trees are the presets windows-x64 and windows-x86 of CMakePresets.json.
# TALONAR_JOBS: jobs for the build and the tests (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/install-deps.sh windows
BUILD=build-windows
BUILD_X86=build-windows-x86
# The tests only when they are to run: without them the build is quicker.
tests=OFF
if [ "${1:-}" = --test ]; then tests=ON; fi

# The setup program, made in the 64-bit tree, takes the files of the 32-bit
# tree beside it.
cmake --preset windows-x64 -DTALONAR_BUILD_TESTS=$tests >/dev/null
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x64 -j"$jobs"
cmake --build --preset windows-x86 -j"$jobs"

out=$(cd "$BUILD" && pwd)
(cd "$BUILD" && cpack -G "ZIP;External" >/dev/null)
(cd "$BUILD_X86" && cpack -G ZIP -B "$out" >/dev/null)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
for f in talonar-windows-$version-x64.zip talonar-windows-$version-x86.zip talonar-setup-$version.exe; do
  [ -f "$BUILD/$f" ] || { echo "build-windows.sh: $BUILD/$f was not made" >&2; exit 1; }
  echo "$BUILD/$f"
done

if [ $tests = ON ]; then
  ctest --preset windows-x64 -j"$jobs"
fi
