#!/usr/bin/env bash
# talonar.exe's start-up under Wine beside a minimal Win32 window of the
# same size (win32/minimal_window.cpp, built and linked the same way), both
# timed the same way: from starting `wine PROGRAM.exe` to its window shown,
# as the window tests' driver sees it (it looks every 20 ms); then the
# window is closed. One warm-up start each, then RUNS alternate starts;
# medians. Needs the build of ./test.sh (build/, with its Windows tree in
# build/windows/cross), Xvfb and Wine.
#   bench/win32_startup.sh [BUILD] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-11}
cross=$(realpath "$BUILD/windows/cross")
talonar=$cross/win32/talonar.exe
minimal=$cross/win32/minimal_window.exe

export WINEPREFIX=$cross/wine-window WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY TALONAR_TRACE
work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  kill ${xvfb:-} 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source bench/wine_display.sh
wine_display_start
wine cmd.exe /c exit >/dev/null 2>&1  # the Wine session, started once
wine_driver_start
# Milliseconds from the start of `wine EXE` to its window shown.
start_ms() {
  local t0 t1 answer pid
  t0=$(date +%s%N)
  wine "$1" >/dev/null 2>&1 &
  pid=$!
  answer=$(ask "window 60000 $2")
  t1=$(date +%s%N)
  [ "${answer%% *}" = ok ] || { echo "no window from $1" >&2; exit 1; }
  ask close >/dev/null
  wait "$pid"
  echo $(((t1 - t0) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

start_ms "$talonar" "" >/dev/null
start_ms "$minimal" "Minimal window" >/dev/null
: >"$work/talonar" >"$work/minimal"
for _ in $(seq "$RUNS"); do
  start_ms "$talonar" "" >>"$work/talonar"
  start_ms "$minimal" "Minimal window" >>"$work/minimal"
done
t=$(median <"$work/talonar")
m=$(median <"$work/minimal")
echo "size: talonar.exe $(stat -c %s "$talonar") bytes, minimal_window.exe $(stat -c %s "$minimal") bytes"
echo "start-up to window shown, median of $RUNS: talonar.exe $t ms" \
  "($(sort -n "$work/talonar" | head -1) to $(sort -n "$work/talonar" | tail -1))," \
  "minimal window $m ms ($(sort -n "$work/minimal" | head -1) to $(sort -n "$work/minimal" | tail -1))"
ask quit >/dev/null || true
