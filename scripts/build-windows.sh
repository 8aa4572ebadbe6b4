#!/usr/bin/env bash
# Cross-builds for 64-bit Windows into build-windows/ and writes
# build-windows/talonar-windows-<version>.zip: talonar_link.dll, its import
# library talonar_link.lib, link.h, talonar-cli.exe and README.txt.
#   scripts/build-windows.sh           build and package
#   scripts/build-windows.sh --test    also run the Windows tests under Wine
# Installs mingw-w64 and Wine first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows
BUILD=${BUILD:-build-windows}
cmake -S . -B "$BUILD" --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTALONAR_BUILD_UI=OFF -DTALONAR_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
(cd "$BUILD" && cpack -G ZIP >/dev/null)
zip=$(ls "$BUILD"/talonar-windows-*.zip)
echo "$zip"
cmake -E tar tf "$zip"
if [ "${1:-}" = --test ]; then
  ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
fi
