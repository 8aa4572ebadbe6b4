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
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows
BUILD=${BUILD:-build-windows}
BUILD_X86=${BUILD_X86:-$BUILD-x86}
# The tests only when they are to run: without them the build is quicker.
tests=OFF
if [ "${1:-}" = --test ]; then tests=ON; fi

configure() {  # configure BUILD_DIR TOOLCHAIN [OPTIONS...]
  local dir=$1 toolchain=$2
  shift 2
  cmake -S . -B "$dir" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DTALONAR_BUILD_UI=OFF -DTALONAR_BUILD_BENCH=OFF "$@" >/dev/null
}
# The setup program, made in the 64-bit tree, takes the 32-bit tree's files.
configure "$BUILD" cmake/mingw-w64-x86_64.cmake -DTALONAR_BUILD_TESTS=$tests \
  -DTALONAR_WINDOWS_X86_BUILD="$(realpath -m "$BUILD_X86")"
configure "$BUILD_X86" cmake/mingw-w64-i686.cmake -DTALONAR_BUILD_TESTS=OFF
cmake --build "$BUILD" -j"$(nproc)"
cmake --build "$BUILD_X86" -j"$(nproc)"

out=$(cd "$BUILD" && pwd)
(cd "$BUILD" && cpack -G "ZIP;External" >/dev/null)
(cd "$BUILD_X86" && cpack -G ZIP -B "$out" >/dev/null)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
for f in talonar-windows-$version-x64.zip talonar-windows-$version-x86.zip talonar-setup-$version.exe; do
  [ -f "$BUILD/$f" ] || { echo "build-windows.sh: $BUILD/$f was not made" >&2; exit 1; }
  echo "$BUILD/$f"
done

if [ $tests = ON ]; then
  ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
fi
