#!/usr/bin/env bash
# Builds everything and runs every test (installs dependencies first).
#   ./test.sh                    the preset test, in build/
#   ./test.sh PRESET [ARGS...]   another test preset of CMakePresets.json
#                                (asan, tsan), ARGS given to ctest
# TALONAR_JOBS: jobs for the build and for ctest (default: every core).
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-test}
shift $(($# > 0))
source scripts/jobs.sh
bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j"$jobs"
ctest --preset "$preset" -j"$jobs" "$@"
