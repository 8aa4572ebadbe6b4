#!/usr/bin/env bash
# Builds and starts talonar.
#   ./run.sh               against the simulator, with an open fiscal receipt
#                          (123.45 accumulated, 50.00 paid) on COM1
#   ./run.sh /dev/ttyUSB0  against a real registrar on that device (as COM1)
# TALONAR_JOBS: jobs for the build (default: every core).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/jobs.sh
# Only what the window and the simulator need: no test tools, no Wine.
bash scripts/install-deps.sh run
# A tree of its own, build-run/, so that test.sh's tree keeps its tests.
cmake --preset run
cmake --build --preset run -j"$jobs"
BUILD=build-run

if [ $# -ge 1 ]; then
  export TALONAR_COM1="$1"
  exec "./$BUILD/app/talonar"
fi

source scripts/start-sim.sh
start_sim "./$BUILD/sim/talonar-sim" --receipt fiscal --accumulated 123.45 --paid 50.00 --quiet
export TALONAR_COM1=$sim_device
echo "run.sh: simulated registrar on $TALONAR_COM1 (COM1)"
"./$BUILD/app/talonar"
