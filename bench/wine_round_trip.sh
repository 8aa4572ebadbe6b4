#!/usr/bin/env bash
# The command round trip of the Windows link under Wine, measured as
# BM_RoundTrip measures the native one: GetTransactionStatus (76 "T") at
# 115200 baud against the simulator over a pseudo-terminal, 30 commands
# (after one to warm up), three runs. Needs the build of ./test.sh (build/,
# with its Windows tree in build/windows/cross).
#   bench/wine_round_trip.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
cross=$BUILD/windows/cross
prefix=$(realpath "$cross/wine")
source scripts/start-sim.sh
start_sim "$BUILD/sim/talonar-sim" --quiet --own-terminal \
  --receipt fiscal --accumulated 123.45 --paid 50.00 --speed 115200
scripts/wine-run.sh "$prefix" >/dev/null  # the prefix, made once
ln -sfn "$sim_device" "$prefix/ports/COM1.new"
mv -T "$prefix/ports/COM1.new" "$prefix/ports/COM1"
steps=$(for _ in $(seq 31); do printf 'GetTransactionStatus:1 '; done)
for run in 1 2 3; do
  # shellcheck disable=SC2086
  scripts/wine-run.sh "$prefix" "$cross/tests/windows/link_probe.exe" 1 115200 $steps |
    tr -d '\r' | tail -n 30 | sed -n 's/.* ms=\([0-9.]*\).*/\1/p' |
    awk -v run="$run" '{ s += $1; if (min == "" || $1 < min) min = $1; if ($1 > max) max = $1 }
      END { printf "run %d: round trip mean %.2f ms (min %.2f, max %.2f, %d commands), overhead %.2f ms\n",
            run, s / NR, min, max, NR, s / NR - 100 }'
done
