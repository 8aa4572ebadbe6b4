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
#   installer_test.sh short_name ROW         an earlier installation named
#                                            by its 8.3 short name
#   installer_test.sh not_a_folder ROW       /D= naming a file, or a folder
#                                            below one: refused at once
#   installer_test.sh not_ours               another program's uninstall.exe
#                                            where the entry points: not run
#   installer_test.sh write_failure ROW      a folder that cannot be written:
#                                            the earlier installation kept
#   installer_test.sh refusal_box ROW        the boxes of those refusals, on
#                                            a real X display
#   installer_test.sh x86_dll                64-bit Windows: the 32-bit DLL
#                                            beside the 64-bit programs, as
#                                            a 32-bit till program loads it
#                                            and reads talonar-sim with it
#   installer_test.sh win32                  32-bit Windows: the 32-bit
#                                            build installed, run (its DLL
#                                            read talonar-sim), removed
# Paths come from the environment (tests/installer/CMakeLists.txt). A case
# that needs mount (root) and cannot have it is skipped, exit status 77; so
# is every case where Wine cannot run 32-bit programs (no wine32), as the
# setup program is one.
set -euo pipefail
source "$(dirname "$0")/../../scripts/start-sim.sh"
case_name=$1
row=${2:-}
work=$TALONAR_WORK
version=$TALONAR_VERSION
setup_dir=$work/setup
case_dir=$work/$case_name${row:+-$row}
setup=$setup_dir/talonar-setup-$version.exe
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Talonar'
start_menu='drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs'
shortcut_name='Утилита Talonar.lnk'
shortcut_win="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$shortcut_name"
guide_shortcut_name='Руководство техника.lnk'
guide_shortcut_win="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$guide_shortcut_name"
# The registry view the uninstall entry is in: the 64-bit one, but on
# 32-bit Windows (win32), which has one only.
reg_view=/reg:64

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

skip() {
  echo "SKIPPED: $*"
  exit 77
}

# expect WHAT ACTUAL EXPECTED
expect() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

# The files CPack staged for the setup program: what it must install.
staged_dir() {
  local d
  d=$(find "$setup_dir/_CPack_Packages" -maxdepth 3 -type d -name "talonar-setup-$version" | head -n 1)
  [ -n "$d" ] || fail "no staged files under $setup_dir (installer.setup_program makes them)"
  echo "$d"
}

# Those of the 32-bit build, beside them.
staged_x86_dir() {
  local d
  d=$(find "$setup_dir/_CPack_Packages" -maxdepth 3 -type d -name talonar-x86-stage | head -n 1)
  [ -n "$d" ] || fail "no 32-bit files staged under $setup_dir (installer.setup_program makes them)"
  echo "$d"
}

files_under() {
  (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# A fresh prefix for one case; its wine server and simulator end with the
# case (the simulator by scripts/start-sim.sh), and the prefix goes when
# the case passed.
prefix=
xvfb_pid=
mounts=()
cleanup() {
  [ -z "$prefix" ] || WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  # After the wine server, which may hold files on them open.
  local m
  for m in "${mounts[@]}"; do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
  mounts=()
}
trap cleanup EXIT
fresh_prefix() {
  prefix=$case_dir/wine
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  fi
  rm -rf "$case_dir"
  mkdir -p "$case_dir"
  # A 32-bit prefix (WINEARCH=win32) is refused by a Wine without wine32.
  "$TALONAR_WINE_RUN" "$prefix" >"$case_dir/wineboot.log" 2>&1 ||
    { [ "${WINEARCH:-}" != win32 ] || skip "Wine makes no 32-bit prefix here (no wine32)"; fail "no Wine prefix made"; }
  # The setup program is a 32-bit one.
  local cmd32='C:\windows\syswow64\cmd.exe'
  [ "${WINEARCH:-}" != win32 ] || cmd32=cmd
  [ "$(win_status "$cmd32" /c exit 7)" = 7 ] ||
    skip "Wine runs no 32-bit program here (wine32; scripts/install-deps.sh windows installs it)"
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

# win_line LINE: LINE run by cmd as typed, so that /D= may hold spaces
# unquoted, as NSIS takes it; its exit status.
win_line() {
  local rc=0
  win cmd /c "$1" >/dev/null 2>&1 || rc=$?
  echo $rc
}

# The setup program as Windows names it.
setup_win() {
  win winepath -w "$setup" 2>/dev/null | tr -d '\r'
}

# short_name NAME: the 8.3 name Wine gives folder C:\NAME.
short_name() {
  win cmd /c 'dir /x C:\' 2>/dev/null | tr -d '\r' |
    sed -n "s/.*<DIR> *\([^ ]*\) *$1\$/\1/p"
}

# Drive letters mapped by map_drive, and their folders.
declare -A drives=()

# map_drive LETTER DIR: LETTER: is folder DIR, as a drive's root.
map_drive() {
  mkdir -p "$2"
  ln -sfn "$2" "$prefix/dosdevices/${1,,}:"
  drives[$1]=$2
}

# unix_path X:\PATH: where the prefix keeps it (C:, or a mapped drive).
unix_path() {
  local d=${1:0:1} p=${1:2}
  local root=${drives[$d]:-$prefix/drive_c}
  p=${p//\\//}
  echo "${root%/}${p:+/${p#/}}"
}

# mount_or_skip ARGS... DIR: mount, or skip the case when it is refused.
mount_or_skip() {
  local dir=${*: -1}
  mount "$@" 2>"$case_dir/mount.log" || skip "cannot mount here (mount $*: $(cat "$case_dir/mount.log"))"
  mounts+=("$dir")
}

# snapshot DIR: its files and their contents, to tell that nothing changed.
snapshot() {
  [ -d "$1" ] || fail "no $1"
  (cd "$1" && find . -type f | LC_ALL=C sort | while read -r f; do md5sum "$f"; done)
}

# An older version's setup program, $old_setup, made from the same script
# and files with one more (doc/notes.txt, which this version no longer
# ships): only 0.9.0's own uninstaller removes that file.
old_setup=
make_old_setup() {
  local old_stage=$case_dir/old/stage
  mkdir -p "$old_stage"
  cp -r "$(staged_dir)"/. "$old_stage"
  mkdir -p "$old_stage/doc"
  echo "notes of 0.9.0" >"$old_stage/doc/notes.txt"
  cmake -DCPACK_TEMPORARY_DIRECTORY="$old_stage" -DCPACK_TOPLEVEL_DIRECTORY="$case_dir/old" \
    -DCPACK_PACKAGE_FILE_NAME=talonar-setup-0.9.0 -DCPACK_PACKAGE_VERSION=0.9.0 \
    -DCPACK_TALONAR_MAKENSIS="$TALONAR_MAKENSIS" -DCPACK_TALONAR_NSI="$TALONAR_NSI" \
    -DCPACK_TALONAR_ICON="$TALONAR_CROSS/win32/icon/talonar.ico" -DCPACK_TALONAR_PUBLISHER=Talonar \
    -DCPACK_TALONAR_X86_BUILD="$TALONAR_CROSS_X86" -P "$TALONAR_NSIS_SETUP" >/dev/null
  old_setup=$case_dir/old/talonar-setup-0.9.0.exe
  [ -f "$old_setup" ] || fail "no 0.9.0 setup program made"
}

# foreign_uninstaller FILE: another maker's uninstaller, made by NSIS as
# ours is and numbered as this version, that notes each run of it in
# ran.txt beside it and removes nothing.
foreign_uninstaller() {
  cat >"$case_dir/foreign.nsi" <<END
Unicode true
Target amd64-unicode
OutFile "\${OUT}"
Name "Till Manager"
SilentInstall silent
RequestExecutionLevel user
VIProductVersion $version.0
VIAddVersionKey /LANG=1049 ProductName "Till Manager"
VIAddVersionKey /LANG=1049 CompanyName "Till Soft"
VIAddVersionKey /LANG=1049 FileVersion "$version"
VIAddVersionKey /LANG=1049 FileDescription "Till Manager uninstaller"
Section
  FileOpen \$0 "\$EXEDIR\\ran.txt" a
  FileSeek \$0 0 END
  FileWrite \$0 "\$CMDLINE\$\\r\$\\n"
  FileClose \$0
SectionEnd
END
  "$TALONAR_MAKENSIS" -V1 -DOUT="$1" "$case_dir/foreign.nsi" >/dev/null || fail "makensis made no foreign uninstaller"
}

# reg_value NAME: the value in the uninstall key, or nothing.
reg_value() {
  win reg query "$key" /v "$1" $reg_view 2>/dev/null | tr -d '\r' |
    sed -n "s/^    $1    REG_[A-Z_]*    //p"
}

key_exists() {
  win reg query "$key" $reg_view >/dev/null 2>&1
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
  [ ! -e "$prefix/$start_menu/$guide_shortcut_name" ] || fail "the guide's shortcut is left after uninstalling"
}

# shortcut_field NAME [SHORTCUT]: a line of what the shell reads from the
# shortcut (the utility's, unless another is named).
shortcut_field() {
  win "$TALONAR_SHORTCUT_PROBE" "${2:-$shortcut_win}" | tr -d '\r' | sed -n "s/^$1=//p"
}

# The installed folder holds exactly the staged files and the uninstaller:
# on 64-bit Windows those of the 64-bit build and the 32-bit DLL and import
# library in x86\; on 32-bit Windows (ARCH x86) those of the 32-bit build.
check_installed_files() {
  local dir=$1 arch=${2:-x64}
  local expected
  if [ "$arch" = x86 ]; then
    expected=$( (files_under "$(staged_x86_dir)"; echo uninstall.exe) | LC_ALL=C sort)
  else
    expected=$( (files_under "$(staged_dir)"; printf '%s\n' uninstall.exe x86/bin/talonar_link.dll x86/lib/talonar_link.lib) |
      LC_ALL=C sort)
  fi
  expect "files in $dir" "$(files_under "$dir")" "$expected"
}

# objdump_format FILE: the kind of Windows program it is (pei-i386,
# pei-x86-64).
objdump_format() {
  x86_64-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format //p'
}

# check_guide FOLDER WINFOLDER: the guide's page and its Start menu entry.
check_guide() {
  local page=$1/doc/guide-ru.html
  [ -f "$page" ] || fail "no guide $page"
  grep -qF 'Руководство техника' "$page" || fail "$page is not the guide"
  [ -f "$prefix/$start_menu/$guide_shortcut_name" ] || fail "no Start menu entry '$guide_shortcut_name' for all users"
  expect "the guide's shortcut target" "$(shortcut_field target "$guide_shortcut_win")" "$2\\doc\\guide-ru.html"
}

# sim_start OPTIONS...: talonar-sim on a pseudo-terminal that the prefix's
# COM1 points at.
sim_start() {
  start_sim "$TALONAR_SIM" --own-terminal --quiet "$@"
  ln -sfn "$sim_device" "$prefix/ports/COM1.new"
  mv -T "$prefix/ports/COM1.new" "$prefix/ports/COM1"
}

# till_reads_status FOLDER: the 32-bit till program ($case_dir/till.exe),
# outside FOLDER and with FOLDER first on its PATH, loads the installed DLL
# there by name and reads the simulator's totals on COM1 through it.
till_reads_status() {
  sim_start --receipt fiscal --accumulated 85.95 --paid 12.50 --record "$case_dir/line"
  local out rc=0
  out=$(WINEPATH=$1 win "$case_dir/till.exe" 1 | tr -d '\r') || rc=$?
  stop_sim
  [ $rc -eq 0 ] || fail "the till program read no status through $1\\talonar_link.dll: $out"
  expect "the till program's status read" "$out" "$1\\talonar_link.dll
status command=76 sent=T flags=00000000 fields=1|1|8595|1250"
  # One command reached the line, no repeat.
  expect "requests on the line" "$(grep -c '^request' "$case_dir/line")" 1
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
  # A 32-bit program, which starts on 32- and 64-bit Windows alike.
  expect "the setup program's format" "$(objdump_format "$setup")" pei-i386
  # The files the setup program is to install are among the staged ones,
  # each build's programs for its machine.
  for arch in x64 x86; do
    if [ $arch = x64 ]; then d=$(staged_dir) format=pei-x86-64; else d=$(staged_x86_dir) format=pei-i386; fi
    staged=$(files_under "$d")
    for f in bin/talonar.exe bin/talonar-cli.exe bin/talonar_link.dll lib/talonar_link.lib include/link.h README.txt \
      doc/guide-ru.html; do
      grep -qxF "$f" <<<"$staged" || fail "$f is not staged ($arch) for the setup program"
    done
    for f in bin/talonar.exe bin/talonar-cli.exe bin/talonar_link.dll; do
      expect "$arch $f" "$(objdump_format "$d/$f")" $format
    done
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
  check_guide "$folder" 'C:\Program Files\Talonar'

  contact=$(sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' "$TALONAR_DEB_CPACK_CONFIG")
  publisher=${contact% <*}
  [ -n "$publisher" ] || fail "no maintainer in $TALONAR_DEB_CPACK_CONFIG"
  bytes=$(find "$folder" -type f ! -path "$folder/uninstall.exe" -printf '%s\n' | awk '{s += $1} END {print s}')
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
  sim_start --receipt fiscal --accumulated 85.95 --paid 12.50
  status=$(win 'C:\Program Files\Talonar\bin\talonar-cli.exe' --json status | tr -d '\r')
  stop_sim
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
  make_old_setup
  expect "0.9.0 setup /S /D=C:\\Talonar" "$(win_status "$old_setup" /S '/D=C:\Talonar')" 0
  folder=$prefix/drive_c/Talonar
  expect "installed version" "$(reg_value DisplayVersion)" 0.9.0
  [ -f "$folder/doc/notes.txt" ] || fail "0.9.0 did not install its notes"

  # This version over it: into the same folder, with nothing of 0.9.0 left
  # but what the till wrote there.
  echo "the till's log" >"$folder/bin/till.log"
  expect "setup /S over 0.9.0" "$(win_status "$setup" /S)" 0
  expect "installed version" "$(reg_value DisplayVersion)" "$version"
  expect "InstallLocation" "$(reg_value InstallLocation)" 'C:\Talonar'
  expect "the till's file after the upgrade" "$(cat "$folder/bin/till.log" 2>/dev/null)" "the till's log"
  rm "$folder/bin/till.log"
  check_installed_files "$folder"
  expect "folders in C:\\" "$(cd "$prefix/drive_c" && printf '%s\n' Talonar*)" Talonar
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
  stop_sim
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
  # the installed folder (later). S: is a drive of its own, empty; the
  # folder given is made first, but for rows that name one not there (new).
  earlier=no later= new=no
  case $row in
  foreign) given='C:\Till' theirs='till.ini' into='C:\Till\Talonar' later='bin/till.log' ;;
  # Another program's uninstaller, while this utility's entry names
  # another folder: not an earlier installation of this one.
  uninstaller) given='C:\Shop' theirs='uninstall.exe' into='C:\Shop\Talonar' earlier=yes ;;
  # Its Talonar folder is someone else's too.
  nested) given='C:\Till' theirs='till.ini Talonar/notes.txt' into='C:\Till\Talonar\Talonar' ;;
  empty) given='C:\Empty' theirs='' into='C:\Empty' ;;
  root) given='C:\' theirs='' into='C:\Talonar' ;;
  # An empty root is a folder too (it has no "." entry), and as any root
  # gets one of its own.
  drive_root) given='S:\' theirs='' into='S:\Talonar' ;;
  below_drive_root) given='S:\Talonar' theirs='' into='S:\Talonar' new=yes ;;
  *) fail "no row $row" ;;
  esac
  fresh_prefix
  map_drive S "$case_dir/drive-s"
  given_dir=$(unix_path "$given")
  into_dir=$(unix_path "$into")
  [ $new = yes ] || mkdir -p "$given_dir"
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

short_name)
  # ROW: what names the earlier installation (in Program Files) by its 8.3
  # name: /D= (given), or its uninstall entry (recorded), as a setup
  # program given such a /D= wrote it, while /D= gives the long name.
  fresh_prefix
  make_old_setup
  expect "0.9.0 setup /S" "$(win_status "$old_setup" /S)" 0
  folder="$prefix/drive_c/Program Files/Talonar"
  [ -f "$folder/doc/notes.txt" ] || fail "0.9.0 did not install its notes"
  short=$(short_name 'Program Files')
  [ -n "$short" ] && [ "$short" != 'Program Files' ] || fail "Wine gave no 8.3 name of C:\\Program Files"
  short_dir="C:\\$short\\Talonar"
  case $row in
  given)
    rc=$(win_status "$setup" /S "/D=$short_dir")
    ;;
  recorded)
    for v in InstallLocation UninstallString QuietUninstallString DisplayIcon; do
      value=$(reg_value $v)
      win reg add "$key" /v $v /t REG_SZ /d "${value//'C:\Program Files\Talonar'/$short_dir}" /f /reg:64 >/dev/null 2>&1
    done
    expect "UninstallString as recorded" "$(reg_value UninstallString)" "\"$short_dir\\uninstall.exe\""
    rc=$(win_line "$(setup_win) /S /D=C:\\Program Files\\Talonar")
    ;;
  *) fail "no row $row" ;;
  esac
  # The same folder: 0.9.0's uninstaller ran there, and this version went
  # into it, not into a Talonar folder inside it.
  expect "setup /S over 0.9.0" "$rc" 0
  expect "installed version" "$(reg_value DisplayVersion)" "$version"
  expect "InstallLocation (the long name)" "$(reg_value InstallLocation)" 'C:\Program Files\Talonar'
  check_installed_files "$folder"
  expect "shortcut target" "$(shortcut_field target)" 'C:\Program Files\Talonar\bin\talonar.exe'
  passed "0.9.0 in C:\\Program Files\\Talonar, named $short_dir by the $row name, replaced in place"
  ;;

not_a_folder)
  # ROW: the /D= given, which a file stands in the way of.
  case $row in
  file) given='C:\notes.txt' ;;
  below_file) given='C:\notes.txt\Talonar' ;;
  *) fail "no row $row" ;;
  esac
  fresh_prefix
  echo "the user's notes" >"$prefix/drive_c/notes.txt"
  # An earlier installation, which setup removes first when it goes ahead.
  make_old_setup
  expect "0.9.0 setup /S" "$(win_status "$old_setup" /S)" 0
  folder="$prefix/drive_c/Program Files/Talonar"
  files_before=$(snapshot "$folder")
  entry_before=$(win reg query "$key" /reg:64 2>/dev/null)
  # Refused before anything is done: not installed elsewhere, the earlier
  # version not removed.
  expect "setup /S /D=$given" "$(win_status "$setup" /S "/D=$given")" 3
  expect "the earlier installation's files" "$(snapshot "$folder")" "$files_before"
  expect "its uninstall entry" "$(win reg query "$key" /reg:64 2>/dev/null)" "$entry_before"
  expect "shortcut target" "$(shortcut_field target)" 'C:\Program Files\Talonar\bin\talonar.exe'
  expect "the file" "$(cat "$prefix/drive_c/notes.txt")" "the user's notes"
  passed "/D=$given refused with exit code 3, nothing changed"
  ;;

not_ours)
  fresh_prefix
  # Someone else's program took the folder of an installation: its
  # uninstall.exe stands where ours was, and the entry still points there.
  expect "setup /S /D=C:\\Talonar" "$(win_status "$setup" /S '/D=C:\Talonar')" 0
  folder=$prefix/drive_c/Talonar
  foreign_uninstaller "$folder/uninstall.exe"
  # It does note a run.
  mkdir -p "$case_dir/probe"
  cp "$folder/uninstall.exe" "$case_dir/probe/"
  win "$case_dir/probe/uninstall.exe" /S >/dev/null 2>&1 || true
  [ -s "$case_dir/probe/ran.txt" ] || fail "the foreign uninstaller notes no run"
  files_before=$(snapshot "$folder")
  entry_before=$(win reg query "$key" /reg:64 2>/dev/null)

  # Neither run nor removed, whether the folder comes from the entry or
  # from /D= spelt otherwise; nothing changes.
  expect "setup /S" "$(win_status "$setup" /S)" 4
  expect "setup /S /D=c:\\talonar\\" "$(win_status "$setup" /S '/D=c:\talonar\')" 4
  expect "the folder after the refusals" "$(snapshot "$folder")" "$files_before"
  expect "the uninstall entry after the refusals" "$(win reg query "$key" /reg:64 2>/dev/null)" "$entry_before"

  # Into another folder it installs, that one left alone.
  expect "setup /S /D=C:\\Elsewhere" "$(win_status "$setup" /S '/D=C:\Elsewhere')" 0
  expect "InstallLocation" "$(reg_value InstallLocation)" 'C:\Elsewhere'
  check_installed_files "$prefix/drive_c/Elsewhere"
  expect "shortcut target" "$(shortcut_field target)" 'C:\Elsewhere\bin\talonar.exe'
  expect "the folder after installing elsewhere" "$(snapshot "$folder")" "$files_before"
  expect "uninstall /S" "$(win_status 'C:\Elsewhere\uninstall.exe' /S)" 0
  wait_uninstalled "$prefix/drive_c/Elsewhere"
  expect "the folder after uninstalling" "$(snapshot "$folder")" "$files_before"
  passed "another program's uninstall.exe neither run nor removed: setup refused (4), then installed elsewhere"
  ;;

write_failure)
  # ROW: drive T:, which the setup program cannot write to: read-only (a
  # read-only bind mount, as root ignores file modes), with or without an
  # empty Talonar folder on it; or too small (tmpfs), beside the earlier
  # installation in Program Files or holding it, so that replacing it in
  # its own folder runs out of room. Setup stops with exit code 5 and the
  # earlier installation still works, entry and shortcut as they were.
  fresh_prefix
  drive_dir=$case_dir/drive-t
  mkdir -p "$drive_dir"
  earlier='C:\Program Files\Talonar'
  args=('/D=T:\Talonar')
  case $row in
  read_only | read_only_folder)
    src=$case_dir/drive-t-files
    mkdir -p "$src"
    [ "$row" = read_only ] || mkdir "$src/Talonar"
    mount_or_skip --bind "$src" "$drive_dir"
    mount -o remount,bind,ro "$drive_dir" 2>"$case_dir/mount.log" ||
      skip "cannot make a read-only bind mount here: $(cat "$case_dir/mount.log")"
    ;;
  full_disk)
    # Less than the files.
    mount_or_skip -t tmpfs -o size=300k tmpfs "$drive_dir"
    ;;
  full_disk_upgrade)
    mount_or_skip -t tmpfs -o size=64m tmpfs "$drive_dir"
    earlier='T:\Talonar'
    ;;
  *) fail "no row $row" ;;
  esac
  map_drive T "$drive_dir"
  if [ "$earlier" = 'T:\Talonar' ]; then
    expect "setup /S /D=T:\\Talonar" "$(win_status "$setup" /S '/D=T:\Talonar')" 0
    # Room left for about half of another copy: talonar.exe is cut short.
    used=$(df -k --output=used "$drive_dir" | tail -n 1 | tr -d ' ')
    mount -o remount,size=$((used + 1600))k "$drive_dir" 2>"$case_dir/mount.log" ||
      skip "cannot resize the tmpfs here: $(cat "$case_dir/mount.log")"
    # The entry's folder, as an upgrade goes.
    args=()
  else
    expect "setup /S" "$(win_status "$setup" /S)" 0
  fi
  earlier_dir=$(unix_path "$earlier")
  check_installed_files "$earlier_dir"
  files_before=$(snapshot "$earlier_dir")
  entry_before=$(win reg query "$key" /reg:64 2>/dev/null)
  drive_before=$(cd "$drive_dir" && find . | LC_ALL=C sort)

  expect "setup /S ${args[*]}" "$(win_status "$setup" /S "${args[@]}")" 5
  expect "the earlier installation's files" "$(snapshot "$earlier_dir")" "$files_before"
  expect "its uninstall entry" "$(win reg query "$key" /reg:64 2>/dev/null)" "$entry_before"
  expect "shortcut target" "$(shortcut_field target)" "$earlier\\bin\\talonar.exe"
  expect "the earlier talonar-cli --version" "$(win "$earlier\\bin\\talonar-cli.exe" --version | tr -d '\r')" \
    "talonar-cli $version"
  # Nothing of the failed one: no truncated file, probe or folder put aside.
  expect "what is on T:" "$(cd "$drive_dir" && find . | LC_ALL=C sort)" "$drive_before"
  passed "T: $row: setup refused with exit code 5, $earlier kept and working"
  ;;

refusal_box)
  # ROW: the refusal whose box an administrator who runs setup sees: its
  # text as driver.exe prints it (\ doubled, a line break as \r\n) and the
  # exit status once the box is closed.
  fresh_prefix
  args=()
  case $row in
  not_a_folder)
    echo "the user's notes" >"$prefix/drive_c/notes.txt"
    args=('/D=C:\notes.txt')
    text='«C:\\notes.txt» — это файл, а не папка: установить в него Talonar нельзя. Укажите папку. Ничего не изменено.'
    code=3
    ;;
  not_ours)
    expect "setup /S /D=C:\\Talonar" "$(win_status "$setup" /S '/D=C:\Talonar')" 0
    foreign_uninstaller "$prefix/drive_c/Talonar/uninstall.exe"
    text='Talonar записан в списке установленных программ как установленный в папку C:\\Talonar, но C:\\Talonar\\uninstall.exe не опознан как его программа удаления. Он не запущен и не удалён, папка оставлена как есть. Ничего не изменено.\r\n\r\nУстановить Talonar можно в другую папку: '"$(basename "$setup")"' /D=<папка>.'
    code=4
    ;;
  *) fail "no row $row" ;;
  esac
  # No window manager: Wine would wait for one when a box closes.
  win reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  # The session so far has no display.
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$case_dir/display" 2>"$case_dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    grep -q . "$case_dir/display" 2>/dev/null && break
    sleep 0.05
  done
  display=$(head -n 1 "$case_dir/display")
  [ -n "$display" ] || fail "Xvfb gave no display (see $case_dir/xvfb.log)"
  export DISPLAY=:$display WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset WAYLAND_DISPLAY
  wine "$setup" "${args[@]}" </dev/null >/dev/null 2>&1 &
  setup_pid=$!
  coproc DRIVER { wine "$TALONAR_DRIVER" 2>/dev/null; }
  ask() {
    local line
    echo "$1" >&"${DRIVER[1]}"
    read -r -t 120 line <&"${DRIVER[0]}" || line="no answer to $1"
    echo "${line%$'\r'}"
  }
  window=$(ask 'window 60000 Установка Talonar')
  [ "${window%% *}" = ok ] || fail "no window 'Установка Talonar' of the setup program: $window"
  box=$(ask 'box 10000')
  expect "the box" "${box%|not owned by the window}" "box Установка Talonar|$text|stop"
  expect "OK pressed" "$(ask ok)" ok
  rc=0
  wait "$setup_pid" || rc=$?
  expect "exit status once the box is closed" "$rc" "$code"
  ask quit >/dev/null
  passed "the $row box as the administrator sees it, then exit code $code"
  ;;

x86_dll)
  # 64-bit Windows: the 64-bit programs, and the 32-bit DLL in x86\bin for
  # a 32-bit till program, which finds it by its plain name on its PATH.
  fresh_prefix
  expect "setup /S" "$(win_status "$setup" /S)" 0
  folder="$prefix/drive_c/Program Files/Talonar"
  check_installed_files "$folder"
  for f in bin/talonar.exe bin/talonar-cli.exe bin/talonar_link.dll; do
    expect "$f" "$(objdump_format "$folder/$f")" pei-x86-64
  done
  expect "x86/bin/talonar_link.dll" "$(objdump_format "$folder/x86/bin/talonar_link.dll")" pei-i386
  cmp -s "$folder/x86/bin/talonar_link.dll" "$(staged_x86_dir)/bin/talonar_link.dll" ||
    fail "x86/bin/talonar_link.dll is not the 32-bit build's"
  cmp -s "$folder/x86/lib/talonar_link.lib" "$(staged_x86_dir)/lib/talonar_link.lib" ||
    fail "x86/lib/talonar_link.lib is not the 32-bit build's"
  expect "talonar-cli --version" "$(win 'C:\Program Files\Talonar\bin\talonar-cli.exe' --version | tr -d '\r')" \
    "talonar-cli $version"

  # The till program, outside the folder.
  "$TALONAR_CC_X86" -O2 -Wall -Werror -I"$TALONAR_LINK_INCLUDE" "$TALONAR_LOAD_DLL_SRC" -o "$case_dir/till.exe"
  out=$(WINEPATH='C:\Program Files\Talonar\x86\bin' win "$case_dir/till.exe" | tr -d '\r') ||
    fail "a 32-bit program did not load the installed 32-bit DLL: $out"
  expect "the DLL it loaded" "$out" 'C:\Program Files\Talonar\x86\bin\talonar_link.dll'
  # Why it is there: the 64-bit one it cannot load.
  rc=0
  out=$(WINEPATH='C:\Program Files\Talonar\bin' win "$case_dir/till.exe" | tr -d '\r') || rc=$?
  [ $rc -ne 0 ] || fail "a 32-bit program loaded the 64-bit DLL: $out"
  till_reads_status 'C:\Program Files\Talonar\x86\bin'

  expect "uninstall /S" "$(win_status 'C:\Program Files\Talonar\uninstall.exe' /S)" 0
  wait_uninstalled "$folder"
  passed "64-bit programs and, in x86\\bin, the 32-bit DLL that a 32-bit program loads by name; removed"
  ;;

win32)
  # 32-bit Windows: the 32-bit build, in Program Files, with no x86 folder.
  export WINEARCH=win32
  reg_view=
  fresh_prefix
  # The cross tree's shortcut_probe is a 64-bit program.
  "$TALONAR_CXX_X86" -O2 -static "$TALONAR_SHORTCUT_PROBE_SRC" -lole32 -luuid -lshell32 -o "$case_dir/shortcut_probe.exe"
  TALONAR_SHORTCUT_PROBE=$case_dir/shortcut_probe.exe
  expect "setup /S exit status" "$(win_status "$setup" /S)" 0
  folder="$prefix/drive_c/Program Files/Talonar"
  check_installed_files "$folder" x86
  for f in bin/talonar.exe bin/talonar-cli.exe bin/talonar_link.dll; do
    expect "$f" "$(objdump_format "$folder/$f")" pei-i386
  done
  expect "shortcut target" "$(shortcut_field target)" 'C:\Program Files\Talonar\bin\talonar.exe'
  check_guide "$folder" 'C:\Program Files\Talonar'
  expect "InstallLocation" "$(reg_value InstallLocation)" 'C:\Program Files\Talonar'
  expect "DisplayVersion" "$(reg_value DisplayVersion)" "$version"
  bytes=$(find "$folder" -type f ! -path "$folder/uninstall.exe" -printf '%s\n' | awk '{s += $1} END {print s}')
  expect "EstimatedSize (KiB)" "$(reg_value EstimatedSize)" "$(printf '0x%x' $(((bytes + 1023) / 1024)))"
  expect "talonar-cli --version" "$(win 'C:\Program Files\Talonar\bin\talonar-cli.exe' --version | tr -d '\r')" \
    "talonar-cli $version"
  "$TALONAR_CC_X86" -O2 -Wall -Werror -I"$TALONAR_LINK_INCLUDE" "$TALONAR_LOAD_DLL_SRC" -o "$case_dir/till.exe"
  till_reads_status 'C:\Program Files\Talonar\bin'

  expect "uninstall /S" "$(win_status 'C:\Program Files\Talonar\uninstall.exe' /S)" 0
  wait_uninstalled "$folder"
  passed "32-bit Windows: the 32-bit build installed, its talonar-cli ran, removed without a trace"
  ;;

*)
  fail "no case $case_name"
  ;;
esac
