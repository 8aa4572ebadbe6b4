#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own:
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGS...]
#   scripts/wine-run.sh PREFIX          (only makes the prefix)
# The first use makes the prefix (about 5 to 8 s) and maps COM1 to COM8 to
# links under PREFIX/ports/ (ports/COM1 and so on), which tests point at a
# pseudo-terminal. A wine server is kept running for a while after the last
# program, so that each start costs about 0.1 s instead of about 1 s.
set -euo pipefail
prefix=$1
shift

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine: they are not needed and would be offered for
# download while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

ready=$prefix/.talonar-ready
# A prefix made before Wine's 32-bit part was installed cannot run 32-bit
# programs: it is made anew.
if [ -e "$ready" ] && [ -e /usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll ] &&
   [ -d "$prefix/drive_c/windows/syswow64" ] && [ ! -e "$prefix/drive_c/windows/syswow64/kernel32.dll" ]; then
  rm -f "$ready"
fi
if [ ! -e "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Wine's processes must not inherit the lock (fd 9): its server outlives
  # this script.
  (
    flock 9
    if [ ! -e "$ready" ]; then
      rm -rf "$prefix"
      wineboot -i >/dev/null 2>&1 9>&-
      mkdir -p "$prefix/ports"
      for n in 1 2 3 4 5 6 7 8; do
        ln -sfn /dev/null "$prefix/ports/COM$n"
        wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ \
          /d "$prefix/ports/COM$n" /f >/dev/null 2>&1 9>&-
      done
      # The port links are made when a session starts: end this one.
      wineserver -w 9>&-
      touch "$ready"
    fi
  ) 9>"$prefix.lock"
fi

if [ $# -eq 0 ]; then
  exit 0
fi

# The session's own processes (services.exe and the rest) live as long as
# the server and keep whatever output they were started with: started by
# the program itself, they would hold a test's output open for that long.
session_running() {
  local pid
  for pid in $(pgrep -f 'system32.services\.exe' 2>/dev/null); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && return 0
  done
  return 1
}
if ! session_running; then
  # A server that stays 30 s after its last program.
  wineserver -p30 </dev/null >/dev/null 2>&1 || true
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
