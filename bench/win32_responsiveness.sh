#!/usr/bin/env bash
# How long talonar.exe under Wine answers no message while a command waits
# out a silent registrar: the simulator answers nothing to 76, "Определить
# состояние чека" waits its 5 s for an answer, and the window tests' driver
# sends the window WM_NULL every 20 ms meanwhile (probe 4500 20), each
# waited out. Per run: the longest probe and the longest time between two
# answers (the 20 ms between probes included). Needs the build of
# ./test.sh (build/, with its Windows tree in build/windows/cross), Xvfb
# and Wine. EXE: another talonar.exe to measure the same way.
#   bench/win32_responsiveness.sh [BUILD] [RUNS] [EXE]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-5}
cross=$(realpath "$BUILD/windows/cross")
talonar=$(realpath "${3:-$cross/win32/talonar.exe}")
prefix=$cross/wine-window

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY TALONAR_TRACE
work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  kill ${xvfb:-} 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source scripts/start-sim.sh
start_sim "$BUILD/sim/talonar-sim" --quiet --own-terminal \
  --receipt fiscal --accumulated 123.45 --silent --for-command 76
source bench/wine_display.sh
wine_display_start
ln -sfn "$sim_device" "$prefix/ports/COM1.new"
mv -T "$prefix/ports/COM1.new" "$prefix/ports/COM1"
wine_driver_start
wine "$talonar" >/dev/null 2>&1 &
program=$!
[ "$(ask "window 90000")" != none ] || { echo "no window" >&2; exit 1; }
ask "click Button2" >/dev/null
[ "$(ask "idle 20000")" = idle ] || { echo "connect did not end" >&2; exit 1; }
: >"$work/runs"
for run in $(seq "$RUNS"); do
  ask "click Button3" >/dev/null
  sleep 0.2  # the 76 on the line
  read -r _ count longest gap <<<"$(ask "probe 4500 20")"
  echo "run $run: $count probes, longest probe $longest ms, longest between answers $gap ms"
  echo "$longest $gap" >>"$work/runs"
  # The analysis's boxes, each closed.
  [ "$(ask "box 20000")" != none ] && ask ok >/dev/null
  while [ "$(ask "box 1000")" != none ]; do ask ok >/dev/null; done
  [ "$(ask "idle 20000")" = idle ] || { echo "analysis did not end" >&2; exit 1; }
done
awk '{ if ($1 > l) l = $1; if ($2 > g) g = $2 }
  END { printf "worst of %d runs: longest probe %d ms, longest between answers %d ms\n", NR, l, g }' "$work/runs"
ask close >/dev/null
wait "$program" || true
ask quit >/dev/null || true
