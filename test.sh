#!/usr/bin/env bash
# Builds everything and runs every test (installs dependencies first).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
# TARGETS: build only these (and what they need) instead of everything.
cmake --build "$BUILD" -j"$(nproc)" ${TARGETS:+--target $TARGETS}
export QT_QPA_PLATFORM=offscreen
# The programs' journal of operations goes to the build, not the user's own.
export XDG_STATE_HOME="$PWD/$BUILD/test-state"
mkdir -p "$XDG_STATE_HOME"
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-}
