#!/usr/bin/env bash
# Builds and starts talonar.
#   ./run.sh               against the simulator, with an open fiscal receipt
#                          (123.45 accumulated, 50.00 paid) on COM1
#   ./run.sh /dev/ttyUSB0  against a real registrar on that device (as COM1)
set -euo pipefail
cd "$(dirname "$0")"
# Only what the window and the simulator need: no test tools, no Wine.
bash scripts/install-deps.sh run
# A tree of its own, so that test.sh's tree keeps its tests.
BUILD=build-run
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALONAR_BUILD_TESTS=OFF \
  -DTALONAR_BUILD_BENCH=OFF -DTALONAR_WINDOWS_TESTS=OFF -DTALONAR_PACKAGE_TESTS=OFF
cmake --build "$BUILD" -j"$(nproc)" --target talonar talonar-sim

if [ $# -ge 1 ]; then
  export TALONAR_COM1="$1"
  exec "./$BUILD/app/talonar"
fi

path_file=$(mktemp)
rm -f "$path_file"
"./$BUILD/sim/talonar-sim" --receipt fiscal --accumulated 123.45 --paid 50.00 \
  --path-file "$path_file" --quiet &
sim_pid=$!
cleanup() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -f "$path_file"
}
trap cleanup EXIT

for _ in $(seq 100); do
  [ -s "$path_file" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "run.sh: talonar-sim did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$path_file" ] || { echo "run.sh: talonar-sim gave no device" >&2; exit 1; }
TALONAR_COM1=$(head -n 1 "$path_file")
export TALONAR_COM1
echo "run.sh: simulated registrar on $TALONAR_COM1 (COM1)"
"./$BUILD/app/talonar"
