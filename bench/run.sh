#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench/) and prints every figure of
# docs/PERFORMANCE.md. Takes about half a minute; the machine should be idle.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BENCH_BUILD:-build-bench}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTALONAR_BUILD_BENCH=ON \
  ${BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD" -j2 --target link_bench alloc_count

echo "== link_bench"
"$BUILD/bench/link_bench" --benchmark_min_time=1 "$@"
echo
echo "== alloc_count"
"$BUILD/bench/alloc_count"
