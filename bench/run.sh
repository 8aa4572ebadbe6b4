#!/usr/bin/env bash
# Builds the benchmarks (the preset bench of CMakePresets.json: Release,
# build-bench/) and prints every figure of docs/PERFORMANCE.md. Takes about
# a minute; the machine should be idle. BENCH_CMAKE_ARGS adds configure
# options; TALONAR_JOBS: jobs for the build (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
BUILD=build-bench

# shellcheck disable=SC2086
cmake --preset bench ${BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD" -j"$jobs" --target link_bench alloc_count cli_bench talonar-cli
startup=0
if cmake --build "$BUILD" -j"$jobs" --target talonar talonar-sim shown_probe minimal_window minimal_text_window startup_bench >/dev/null 2>&1; then
  startup=1
fi

echo "== link_bench"
"$BUILD/bench/link_bench" --benchmark_min_time=1 "$@"
echo
echo "== alloc_count"
"$BUILD/bench/alloc_count"
"$BUILD/bench/alloc_count" "$BUILD/bench/alloc_trace.txt"
echo
echo "== cli_bench"
"$BUILD/bench/cli_bench" "$BUILD/cli/talonar-cli"

if ((startup)); then
  echo
  echo "== startup_bench (QT_QPA_PLATFORM=offscreen)"
  "$BUILD/bench/startup_bench" "$BUILD/bench/libshown_probe.so" "$BUILD/app/talonar" \
    "$BUILD/bench/minimal_window" 21
  "$BUILD/bench/startup_bench" "$BUILD/bench/libshown_probe.so" "$BUILD/app/talonar" \
    "$BUILD/bench/minimal_text_window" 21
  echo
  echo "== window_wait_bench (Xvfb, AT-SPI)"
  /usr/bin/python3 bench/window_wait_bench.py --talonar "$BUILD/app/talonar" \
    --sim "$BUILD/sim/talonar-sim" --waits 3
else
  echo "startup_bench: the utility is not built (TALONAR_BUILD_UI=OFF?); skipped"
fi
