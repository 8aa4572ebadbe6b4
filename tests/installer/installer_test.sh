#!/usr/bin/env bash
# The setup program under Wine, as a till's administrator uses it: silent
# installs and uninstalls, each case in a fresh Wine prefix.
#   installer_test.sh setup_program          make it (cpack), check the file
#   installer_test.sh install_run_uninstall  files, shortcut, uninstall key,
#                                            talonar-cli against talonar-sim,
#                                            then nothing left
#   installer_test.sh upgrade_and_in_use     an older version replaced; a
#                                            program in use stops uninstall
#                                            and reinstall, changing nothing
#   installer_test.sh chosen_folder ROW      /D= naming an empty folder, or
#                                            one holding someone else's
#                                            files (ROW: see the case)
# Paths come from the environment (tests/installer/CMakeLists.txt).
set -euo pipefail
case_name=$1
row=${2:-}
work=$TALONAR_WORK
version=$TALONAR_VERSION
setup_dir=$work/setup
case_dir=$work/$case_name${row:+-$row}
setup=$setup_dir/talonar-setup-$version-x64.exe
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Talonar'
start_menu='drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs'
shortcut_name='Утилита Talonar.lnk'
shortcut_win="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$shortcut_name"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# expect WHAT ACTUAL EXPECTED
expect() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

# The files CPack staged for the setup program: what it must install.
staged_dir() {
  local d
  d=$(find "$setup_dir/_CPack_Packages" -maxdepth 3 -type d -name "talonar-setup-$version-x64" | head -n 1)
  [ -n "$d" ] || fail "no staged files under $setup_dir (installer.setup_program makes them)"
  echo "$d"
}

files_under() {
  (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# A fresh prefix for one case; its wine server and simulator end with the
# case, and the prefix goes when the case passed.
prefix=
sim_pid=
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  [ -z "$prefix" ] || WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
fresh_prefix() {
  prefix=$case_dir/wine
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  fi
  rm -rf "$case_dir"
  mkdir -p "$case_dir"
  "$TALONAR_WINE_RUN" "$prefix"
}

win() {
  "$TALONAR_WINE_RUN" "$prefix" "$@" </dev/null
}

# win_status PROGRAM ARGS...: the program's exit status, output discarded.
win_status() {
  local rc=0
  win "$@" >/dev/null 2>&1 || rc=$?
  echo $rc
}

# reg_value NAME: the value in the uninstall key (64-bit view), or nothing.
reg_value() {
  win reg query "$key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' |
    sed -n "s/^    $1    REG_[A-Z_]*    //p"
}

key_exists() {
  win reg query "$key" /reg:64 >/dev/null 2>&1
}

# The uninstaller returns at once and works on in the background, removing
# the uninstall key last: waits for the key to go, within a generous bound,
# then nothing of FOLDER may be left, or only the files LEFT (someone
# else's, which it must not remove).
wait_uninstalled() {
  local end=$((SECONDS + 60))
  while key_exists; do
    [ $SECONDS -lt $end ] || fail "the uninstall key still there 60 s after the uninstaller started"
    sleep 0.2
  done
  if [ -n "${2:-}" ]; then
    expect "files left in $1" "$(files_under "$1")" "$2"
  else
    [ ! -e "$1" ] || fail "$1 is left after uninstalling: $(files_under "$1" | tr '\n' ' ')"
  fi
  [ ! -e "$prefix/$start_menu/$shortcut_name" ] || fail "the shortcut is left after uninstalling"
}

# shortcut_field NAME: a line of what the shell reads from the shortcut.
shortcut_field() {
  win "$TALONAR_SHORTCUT_PROBE" "$shortcut_win" | tr -d '\r' | sed -n "s/^$1=//p"
}

# The installed folder holds exactly the staged files and the uninstaller.
check_installed_files() {
  local dir=$1
  local expected
  expected=$( (files_under "$(staged_dir)"; echo uninstall.exe) | LC_ALL=C sort)
  expect "files in $dir" "$(files_under "$dir")" "$expected"
}

# sim_start OPTIONS...: talonar-sim on a pseudo-terminal that the prefix's
# COM1 points at.
sim_start() {
  local path_file=$case_dir/sim-path
  rm -f "$path_file"
  "$TALONAR_SIM" --own-terminal --path-file "$path_file" --quiet "$@" >/dev/null 2>&1 &
  sim_pid=$!
  for _ in $(seq 250); do
    [ -s "$path_file" ] && break
    sleep 0.02
  done
  [ -s "$path_file" ] || fail "talonar-sim gave no device"
  ln -sfn "$(head -n 1 "$path_file")" "$prefix/ports/COM1.new"
  mv -T "$prefix/ports/COM1.new" "$prefix/ports/COM1"
}

sim_stop() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
}

passed() {
  echo "$1"
  cleanup
  prefix=
  rm -rf "$case_dir"
}

case $case_name in
setup_program)
  rm -rf "$setup_dir"
  (cd "$TALONAR_CROSS" && cpack -G External -B "$setup_dir" >/dev/null)
  [ -f "$setup" ] || fail "cpack made no $setup"
  # A 64-bit program, which Wine here runs (a 32-bit one it cannot).
  x86_64-w64-mingw32-objdump -f "$setup" | grep -q 'file format pei-x86-64' || fail "$setup is not a 64-bit Windows program"
  # The files the setup program is to install are among the staged ones.
  staged=$(files_under "$(staged_dir)")
  for f in bin/talonar.exe bin/talonar-cli.exe bin/talonar_link.dll lib/talonar_link.lib include/link.h README.txt; do
    grep -qxF "$f" <<<"$staged" || fail "$f is not staged for the setup program"
  done
  # Its version resource, read as Windows' file properties show it.
  info=$(wrestool -x --raw --type=16 "$setup" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' | grep -v '^$')
  value_of() { grep -A1 -xF "$1" <<<"$info" | tail -n 1; }
  expect "ProductVersion" "$(value_of ProductVersion)" "$version"
  expect "FileVersion" "$(value_of FileVersion)" "$version"
  expect "ProductName" "$(value_of ProductName)" "Talonar"
  # Per machine: Windows asks for an administrator before it starts.
  wrestool -x --raw --type=24 "$setup" | grep -q 'requestedExecutionLevel level="requireAdministrator"' ||
    fail "$setup does not ask for administrator rights"
  # Its icon is the window's.
  wrestool -x --type=14 "$setup" >"$setup_dir/setup.ico"
  expect "the setup program's icon" "$(icotool -l "$setup_dir/setup.ico")" \
    "$(icotool -l "$TALONAR_CROSS/win32/icon/talonar.ico")"
  echo "setup program: $setup, $(stat -c %s "$setup") bytes"
  ;;

install_run_uninstall)
  fresh_prefix
  expect "setup /S exit status" "$(win_status "$setup" /S)" 0
  folder="$prefix/drive_c/Program Files/Talonar"
  check_installed_files "$folder"

  [ -f "$prefix/$start_menu/$shortcut_name" ] || fail "no Start menu shortcut '$shortcut_name' for all users"
  expect "shortcut target" "$(shortcut_field target)" 'C:\Program Files\Talonar\bin\talonar.exe'
  expect "shortcut folder" "$(shortcut_field workdir)" 'C:\Program Files\Talonar\bin'
  expect "shortcut icon" "$(shortcut_field icon)" 'C:\Program Files\Talonar\bin\talonar.exe,0'

  contact=$(sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' "$TALONAR_DEB_CPACK_CONFIG")
  publisher=${contact% <*}
  [ -n "$publisher" ] || fail "no maintainer in $TALONAR_DEB_CPACK_CONFIG"
  bytes=$(find "$(staged_dir)" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
  expect "DisplayName" "$(reg_value DisplayName)" "Talonar"
  expect "DisplayVersion" "$(reg_value DisplayVersion)" "$version"
  expect "Publisher (the Debian package's maintainer)" "$(reg_value Publisher)" "$publisher"
  expect "InstallLocation" "$(reg_value InstallLocation)" 'C:\Program Files\Talonar'
  expect "UninstallString" "$(reg_value UninstallString)" '"C:\Program Files\Talonar\uninstall.exe"'
  expect "QuietUninstallString" "$(reg_value QuietUninstallString)" '"C:\Program Files\Talonar\uninstall.exe" /S'
  expect "DisplayIcon" "$(reg_value DisplayIcon)" 'C:\Program Files\Talonar\bin\talonar.exe,0'
  expect "EstimatedSize (KiB)" "$(reg_value EstimatedSize)" "$(printf '0x%x' $(((bytes + 1023) / 1024)))"

  # The installed command line, from its folder, against the simulator.
  expect "talonar-cli --version" "$(win 'C:\Program Files\Talonar\bin\talonar-cli.exe' --version | tr -d '\r')" \
    "talonar-cli $version"
  sim_start --receipt fiscal --accumulated 8595 --paid 1250
  status=$(win 'C:\Program Files\Talonar\bin\talonar-cli.exe' --json status | tr -d '\r')
  sim_stop
  grep -qF '{"receipt": "fiscal", "accumulated": "85.95", "paid": "12.50", "unpaid": "73.45",' <<<"$status" ||
    fail "talonar-cli --json status answered: $status"

  expect "uninstall /S exit status" "$(win_status 'C:\Program Files\Talonar\uninstall.exe' /S)" 0
  wait_uninstalled "$folder"
  passed "installed, ran talonar-cli against the simulator, uninstalled without a trace"
  ;;

upgrade_and_in_use)
  fresh_prefix
  # An older version, installed into a folder of the user's choice, that
  # had a file this one no longer ships.
  old_stage=$case_dir/old/stage
  mkdir -p "$old_stage"
  cp -r "$(staged_dir)"/. "$old_stage"
  mkdir -p "$old_stage/doc"
  echo "notes of 0.9.0" >"$old_stage/doc/notes.txt"
  cmake -DCPACK_TEMPORARY_DIRECTORY="$old_stage" -DCPACK_TOPLEVEL_DIRECTORY="$case_dir/old" \
    -DCPACK_PACKAGE_FILE_NAME=talonar-setup-0.9.0-x64 -DCPACK_PACKAGE_VERSION=0.9.0 \
    -DCPACK_TALONAR_MAKENSIS="$TALONAR_MAKENSIS" -DCPACK_TALONAR_NSI="$TALONAR_NSI" \
    -DCPACK_TALONAR_ICON="$TALONAR_CROSS/win32/icon/talonar.ico" -DCPACK_TALONAR_PUBLISHER=Talonar \
    -P "$TALONAR_NSIS_SETUP" >/dev/null
  expect "0.9.0 setup /S /D=C:\\Talonar" "$(win_status "$case_dir/old/talonar-setup-0.9.0-x64.exe" /S '/D=C:\Talonar')" 0
  folder=$prefix/drive_c/Talonar
  expect "installed version" "$(reg_value DisplayVersion)" 0.9.0
  [ -f "$folder/doc/notes.txt" ] || fail "0.9.0 did not install its notes"

  # This version over it: into the same folder, with nothing of 0.9.0 left.
  expect "setup /S over 0.9.0" "$(win_status "$setup" /S)" 0
  expect "installed version" "$(reg_value DisplayVersion)" "$version"
  expect "InstallLocation" "$(reg_value InstallLocation)" 'C:\Talonar'
  check_installed_files "$folder"
  [ ! -e "$prefix/drive_c/Program Files/Talonar" ] || fail "installed into Program Files instead of 0.9.0's folder"
  expect "shortcut target" "$(shortcut_field target)" 'C:\Talonar\bin\talonar.exe'

  # talonar-cli waits on a silent registrar for about 5 s: while it runs,
  # its file is in use.
  sim_start --silent --record "$case_dir/line"
  win 'C:\Talonar\bin\talonar-cli.exe' status >/dev/null 2>&1 &
  cli_pid=$!
  for _ in $(seq 200); do
    grep -q request "$case_dir/line" 2>/dev/null && break
    sleep 0.05
  done
  grep -q request "$case_dir/line" || fail "talonar-cli sent nothing"
  # Run in place (_?=), the uninstaller's exit status is its own.
  expect "uninstall /S while talonar-cli runs" "$(win_status 'C:\Talonar\uninstall.exe' /S '_?=C:\Talonar')" 2
  expect "setup /S while talonar-cli runs" "$(win_status "$setup" /S)" 2
  kill -0 "$cli_pid" 2>/dev/null || fail "talonar-cli ended before the checks: they did not run while it was in use"
  wait "$cli_pid" || true
  sim_stop
  check_installed_files "$folder"
  expect "installed version" "$(reg_value DisplayVersion)" "$version"
  [ -f "$prefix/$start_menu/$shortcut_name" ] || fail "the shortcut went although the uninstall stopped"

  # Once it has ended, the uninstall goes through.
  expect "uninstall /S" "$(win_status 'C:\Talonar\uninstall.exe' /S)" 0
  wait_uninstalled "$folder"
  passed "0.9.0 replaced in its own folder; a running talonar-cli stopped uninstall and setup; then removed"
  ;;

chosen_folder)
  # ROW: the folder /D= names, what someone else keeps in it, and the
  # folder the files must go into; some rows start with an earlier
  # installation in Program Files, or have someone else put a file into
  # the installed folder (later).
  earlier=no later=
  case $row in
  foreign) given='C:\Till' theirs='till.ini' into='C:\Till\Talonar' later='bin/till.log' ;;
  # Another program's uninstaller, while this utility's entry names
  # another folder: not an earlier installation of this one.
  uninstaller) given='C:\Shop' theirs='uninstall.exe' into='C:\Shop\Talonar' earlier=yes ;;
  # Its Talonar folder is someone else's too.
  nested) given='C:\Till' theirs='till.ini Talonar/notes.txt' into='C:\Till\Talonar\Talonar' ;;
  empty) given='C:\Empty' theirs='' into='C:\Empty' ;;
  root) given='C:\' theirs='' into='C:\Talonar' ;;
  *) fail "no row $row" ;;
  esac
  unix_path() {
    local p=${1#C:}
    echo "$prefix/drive_c${p//\\//}"
  }
  fresh_prefix
  given_dir=$(unix_path "$given")
  into_dir=$(unix_path "$into")
  mkdir -p "$given_dir"
  for f in $theirs; do
    mkdir -p "$(dirname "$given_dir/$f")"
    echo "someone else's $f" >"$given_dir/$f"
  done
  # Their files with their contents: everything in the folder but ours.
  inside=${into_dir#"${given_dir%/}"/}
  their_files() {
    (cd "$given_dir" && find . -path "./$inside" -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort |
      while read -r f; do md5sum "$f"; done)
  }
  theirs_before=
  [ -z "$theirs" ] || theirs_before=$(their_files)
  [ -z "$theirs" ] || [ -n "$theirs_before" ] || fail "no files of someone else's in $given_dir"

  if [ $earlier = yes ]; then
    expect "setup /S" "$(win_status "$setup" /S)" 0
    expect "InstallLocation" "$(reg_value InstallLocation)" 'C:\Program Files\Talonar'
  fi
  expect "setup /S /D=$given" "$(win_status "$setup" /S "/D=$given")" 0
  expect "InstallLocation" "$(reg_value InstallLocation)" "$into"
  check_installed_files "$into_dir"
  expect "shortcut target" "$(shortcut_field target)" "$into\\bin\\talonar.exe"
  [ ! -e "$prefix/drive_c/Program Files/Talonar" ] || fail "the earlier installation is left in Program Files"
  [ -z "$theirs" ] || expect "someone else's files after installing" "$(their_files)" "$theirs_before"
  [ -z "$later" ] || echo "written after installing" >"$into_dir/$later"

  expect "uninstall /S" "$(win_status "$into\\uninstall.exe" /S)" 0
  wait_uninstalled "$into_dir" "$later"
  [ -z "$theirs" ] || expect "someone else's files after uninstalling" "$(their_files)" "$theirs_before"
  passed "/D=$given: installed into $into and removed, ${theirs:-nothing else} left as it was"
  ;;

*)
  fail "no case $case_name"
  ;;
esac
