#!/usr/bin/env bash
# talonar-cli find over eight present, silent ports beside find over one:
# eight simulators that answer nothing (talonar-sim --silent) on COM1..COM8,
# each search at 19200, 9600, 57600 and 115200 baud, timed from start to end
# of the program, the two alternated, RUNS times each (default 3). Prints
# every run, the medians and their ratio (goal: at most 1.5). Needs
# talonar-cli and talonar-sim built in BUILD (default build/).
#   bench/find_ports.sh [BUILD] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-3}
cli=$BUILD/cli/talonar-cli
sim=$BUILD/sim/talonar-sim
speeds=19200,9600,57600,115200
for program in "$cli" "$sim"; do
  [ -x "$program" ] || { echo "find_ports.sh: $program is not built" >&2; exit 1; }
done

source scripts/start-sim.sh
for n in 1 2 3 4 5 6 7 8; do
  start_sim "$sim" --silent --quiet
  export "TALONAR_COM$n=$sim_device"
done

one=COM1
eight=COM1,COM2,COM3,COM4,COM5,COM6,COM7,COM8

# Seconds one search takes; it must search every port and find nothing.
timed_find() {
  local ports=$1 count=$2 start end out rc=0
  start=$(date +%s.%N)
  out=$("$cli" --json find --ports "$ports" --speeds "$speeds") || rc=$?
  end=$(date +%s.%N)
  if [ "$rc" -ne 1 ] || [[ $out != *"\"found\": [], \"tried\": $count,"* ]]; then
    echo "find_ports.sh: find --ports $ports gave exit $rc: $out" >&2
    exit 1
  fi
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
ones=() eights=()
for run in $(seq "$RUNS"); do
  t1=$(timed_find "$one" 1)
  t8=$(timed_find "$eight" 8)
  ones+=("$t1")
  eights+=("$t8")
  printf 'run %d: find --ports %s %.3f s, find --ports %s %.3f s\n' "$run" "$one" "$t1" "$eight" "$t8"
done
m1=$(median "${ones[@]}")
m8=$(median "${eights[@]}")
printf 'median: 1 port %.3f s, 8 ports %.3f s, ratio %.3f (goal <= 1.5)\n' "$m1" "$m8" "$(awk -v a="$m1" -v b="$m8" 'BEGIN { print b / a }')"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
