# Sourced by the Win32 benchmarks: a display of their own for Wine, and the
# window tests' driver on it. Needs $cross (the Windows build tree) and
# $work (a scratch folder); the caller's cleanup kills ${xvfb:-}.
#   wine_display_start   Xvfb started ($xvfb), DISPLAY set, Wine's server fresh
#   wine_driver_start    the driver as the coprocess DRIVER
#   ask LINE             one request to the driver; prints its answer

wine_display_start() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$work/display")
  wineserver -k 2>/dev/null || true
}

wine_driver_start() {
  coproc DRIVER { wine "$cross/tests/win32/driver.exe" 2>/dev/null; }
}

ask() {
  echo "$1" >&"${DRIVER[1]}"
  local answer
  IFS= read -r answer <&"${DRIVER[0]}"
  printf '%s' "${answer%$'\r'}"
}
