#!/usr/bin/env bash
# Checks of the Debian package, one step per ctest entry:
#   check_package.sh STEP SOURCE_DIR WORK_DIR VERSION PROGRAM...
#   build     a fresh Release tree in WORK_DIR, packaged by scripts/package.sh
#   lintian   no lintian error or warning
#   contents  the files unpacked with dpkg-deb -x, the control fields, and the
#             programs run from there
#   install   dpkg installs it into a throw-away root and purges it leaving
#             nothing; apt finds its dependencies on this machine
#   cmake-install  (WORK_DIR is a build tree) cmake --install puts every file
#             under DESTDIR and the prefix given
set -euo pipefail
step=$1 src=$2 work=$3 version=$4
shift 4
programs=("$@")

fail() { echo "FAIL: $*" >&2; exit 1; }
has_program() { local p; for p in "${programs[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }
icon_sizes=(16 22 24 32 48 64 128 256)
# The technicians' guide and the pictures it shows.
guide_files=(guide-ru.md screenshot.png screenshot-windows.png guide-payment-unknown.png)

expected_files() {
  local p s
  for p in "${programs[@]}"; do
    echo "usr/bin/$p"
    for lang in "" ru/; do echo "usr/share/man/${lang}man1/$p.1.gz"; done
  done
  echo usr/share/applications/talonar.desktop
  echo usr/share/icons/hicolor/scalable/apps/talonar.svg
  for s in "${icon_sizes[@]}"; do echo "usr/share/icons/hicolor/${s}x$s/apps/talonar.png"; done
  echo usr/share/doc/talonar/README.md
  echo usr/share/doc/talonar/copyright
  echo usr/share/doc/talonar/changelog.gz
  for f in "${guide_files[@]}"; do echo "usr/share/doc/talonar/$f"; done
}

deb_path() {
  local deb
  deb=$(cat "$work/deb-path" 2>/dev/null) || fail "no package: package.build did not run or failed"
  [ -f "$deb" ] || fail "$deb is missing"
  echo "$deb"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "$0")/../../scripts/start-sim.sh"

case $step in
build)
  rm -rf "$work"
  mkdir -p "$work"
  BUILD="$work/tree" "$src/scripts/package.sh" | tee "$work/package.log"
  deb=$(tail -n 1 "$work/package.log")
  case $(basename "$deb") in
    talonar_"$version"_"$(dpkg --print-architecture)".deb) ;;
    *) fail "package named $(basename "$deb"), not talonar_${version}_<arch>.deb" ;;
  esac
  echo "$deb" >"$work/deb-path"
  ;;

lintian)
  deb=$(deb_path)
  # Warnings fail too: the package has none, and one found acceptable would
  # be overridden in the package with its reason.
  lintian --fail-on error,warning --display-info "$deb"
  ;;

contents)
  deb=$(deb_path)
  root=$scratch/root
  dpkg-deb -x "$deb" "$root"
  while read -r f; do
    [ -f "$root/$f" ] || fail "the package lacks /$f"
  done < <(expected_files)
  for s in "${icon_sizes[@]}"; do
    file "$root/usr/share/icons/hicolor/${s}x$s/apps/talonar.png" | grep -q "PNG image data, $s x $s," ||
      fail "the ${s}x$s icon is not a $s x $s PNG"
  done
  # The menu entry starts a program of the package and shows its icon.
  entry=$root/usr/share/applications/talonar.desktop
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -x "$root/usr/bin/$exec" ] || fail "the menu entry starts '$exec', not in /usr/bin"
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the menu entry's icon '$icon' is missing"
  for p in "${programs[@]}"; do
    file "$root/usr/bin/$p" | grep -q ', stripped' || fail "/usr/bin/$p is not stripped"
  done

  # Control fields.
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section $(dpkg-deb -f "$deb" Section)"
  [ "$(dpkg-deb -f "$deb" Priority)" = optional ] || fail "priority $(dpkg-deb -f "$deb" Priority)"
  dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' || fail "maintainer field"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # Qt and the C++ runtime found by the shared-library scan, the font added.
  names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
  for d in fonts-liberation2 libqt6widgets6 libqt6core6 libstdc++6 libc6; do
    grep -qxF -- "$d" <<<"$names" || fail "Depends lacks $d"
  done

  # The programs run from the unpacked tree: --version with no display at all.
  for p in "${programs[@]}"; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$p" --version) ||
      fail "$p --version failed"
    [ "$out" = "$p $version" ] || fail "$p --version printed '$out'"
  done

  # Every long option a program's --help names is in its manual pages,
  # English and Russian.
  for p in "${programs[@]}"; do
    for lang in "" ru/; do
      page=$(zcat "$root/usr/share/man/${lang}man1/$p.1.gz" | sed 's/\\-/-/g')
      for opt in $("$root/usr/bin/$p" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        grep -qF -- "$opt" <<<"$page" || fail "$p --help names $opt, ${lang}$p(1) does not"
      done
    done
  done
  # The manual pages render without a complaint from groff; the Russian
  # ones are UTF-8 and say so, and their NAME line is Russian and read by
  # man's index.
  for p in "${programs[@]}"; do
    for lang in "" ru/; do
      file=$root/usr/share/man/${lang}man1/$p.1.gz
      warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
      [ -z "$warnings" ] || fail "${lang}$p(1): $warnings"
    done
    ru=$root/usr/share/man/ru/man1/$p.1.gz
    zcat "$ru" | iconv -f UTF-8 -t UTF-8 >/dev/null || fail "ru/$p(1) is not UTF-8"
    zcat "$ru" | sed -n 1p | grep -qF 'coding: UTF-8' || fail "ru/$p(1) does not declare its coding"
    whatis=$(lexgrog "$ru") || fail "ru/$p(1): man's index finds no NAME line"
    description=${whatis#*"$p - "}
    [ -n "$(LC_ALL=C tr -d '\000-\177' <<<"$description")" ] || fail "ru/$p(1): NAME line not Russian: $whatis"
  done
  # The pictures the guide shows are beside it.
  doc=$root/usr/share/doc/talonar
  for picture in $(grep -oE '\]\([^)]+\.png\)' "$doc/guide-ru.md" | sed 's/^](//; s/)$//'); do
    [ -f "$doc/$picture" ] || fail "guide-ru.md shows $picture, which the package lacks"
  done
  # The window and the command line help in Russian.
  for p in talonar talonar-cli; do
    has_program "$p" || continue
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$p" --help | sed -n 1p |
      grep -q '^Использование: ' || fail "$p --help is not the Russian help"
  done

  # The window comes up from there and ends cleanly when asked to.
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/talonar" 2>"$scratch/talonar.err" &
  window=$!
  sleep 1.5
  kill -0 "$window" 2>/dev/null || { cat "$scratch/talonar.err" >&2; fail "talonar from the package did not stay up"; }
  kill -TERM "$window"
  status=0; wait "$window" || status=$?
  [ "$status" = 0 ] || { cat "$scratch/talonar.err" >&2; fail "talonar ended with $status"; }

  if has_program talonar-cli; then
    # The unpacked simulator, with an open fiscal receipt.
    start_sim "$root/usr/bin/talonar-sim" --receipt fiscal --accumulated 123.45 --paid 50.00 --quiet
    status=0
    out=$("$root/usr/bin/talonar-cli" --json status -p "$sim_device") || status=$?
    echo "talonar-cli --json status: $out"
    [ "$status" = 0 ] || fail "talonar-cli --json status ended with $status"
    for want in '"fiscal"' '"123.45"' '"50.00"'; do
      grep -qF -- "$want" <<<"$out" || fail "talonar-cli --json status lacks $want"
    done
  fi
  ;;

install)
  deb=$(deb_path)
  root=$scratch/root
  admin=$root/var/lib/dpkg
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
  touch "$admin/status" "$admin/available"
  # The throw-away root has none of the dependencies; apt checks them below.
  dpkg=(dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null)
  "${dpkg[@]}" -i "$deb"
  "${dpkg[@]}" -s talonar | grep -q '^Status: install ok installed$' || fail "dpkg does not list talonar as installed"
  while read -r f; do
    [ -f "$root/$f" ] || fail "installing left out /$f"
  done < <(expected_files)
  "${dpkg[@]}" -P talonar
  left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' \
           -not -path './var/lib/dpkg/*')
  [ -z "$left" ] || fail "purging left behind: $left"
  left=$(ls "$admin/info" | grep -v "^format$" || true)
  [ -z "$left" ] || fail "purging left in dpkg's database: $left"

  # The dependencies resolve on this machine: apt would install it.
  apt-get -s -o Debug::NoLocking=1 install "$deb" | tee "$scratch/apt.log"
  grep -q '^Inst talonar ' "$scratch/apt.log" || grep -q '^talonar is already the newest' "$scratch/apt.log" ||
    fail "apt would not install the package"
  ;;

cmake-install)
  DESTDIR=$scratch/dest cmake --install "$work" --prefix /opt/talonar >/dev/null
  while read -r f; do
    [ -f "$scratch/dest/opt/talonar/$f" ] || fail "cmake --install left out /opt/talonar/$f"
  done < <(expected_files | sed 's|^usr/||')
  left=$(cd "$scratch/dest" && find . -type f -not -path './opt/talonar/*')
  [ -z "$left" ] || fail "cmake --install wrote outside the prefix: $left"
  ;;

*)
  fail "unknown step $step"
  ;;
esac
