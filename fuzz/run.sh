#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   fuzz/run.sh [seconds per target]      (default 30)
# The tree is the preset fuzz of CMakePresets.json, build-fuzz/. New inputs
# go to build-fuzz/corpus/<target>; a crash leaves its input in
# build-fuzz/crashes/ and fails the script. FUZZ_CMAKE_ARGS adds configure
# options; TALONAR_JOBS: jobs for the build (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
SECONDS_EACH=${1:-30}
BUILD=build-fuzz

# shellcheck disable=SC2086
cmake --preset fuzz ${FUZZ_CMAKE_ARGS:-} >/dev/null
targets=(fuzz_receiver fuzz_data_texts fuzz_number_convert)
cmake --build "$BUILD" -j"$jobs" --target "${targets[@]}"

declare -A max_len=([fuzz_receiver]=4096 [fuzz_data_texts]=512 [fuzz_number_convert]=128)
mkdir -p "$BUILD/crashes"
status=0
for t in "${targets[@]}"; do
  seeds=fuzz/corpus/${t#fuzz_}
  work=$BUILD/corpus/${t#fuzz_}
  mkdir -p "$work"
  echo "== $t: ${SECONDS_EACH}s"
  if ! "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -max_len="${max_len[$t]}" \
      -artifact_prefix="$BUILD/crashes/$t-" -print_final_stats=1 "$work" "$seeds" \
      2>"$BUILD/$t.log"; then
    status=1
    grep -E "invariant broken|ERROR|runtime error|SUMMARY" "$BUILD/$t.log" | head -20
  fi
  grep -E "stat::number_of_executed_units|cov:" "$BUILD/$t.log" | tail -2
done
exit $status
