#!/usr/bin/env bash
# A Windows zip as a developer on the till gets it: exactly its files, each
# program and the DLL built for the zip's machine and needing only Windows'
# own DLLs, a C program compiled against its header and import library that
# takes the DLL's functions by their plain names, and, given an emulator
# (both builds, under Wine), that program run beside the DLL and the zip's
# talonar-cli.exe. The technician's guide is one page, its pictures inside.
#   package_test.sh BUILD_DIR VERSION x64|x86 CC OBJDUMP DLL_CLIENT.c CHECKS.cmake [EMULATOR...]
set -euo pipefail
build=$1 version=$2 arch=$3 cc=$4 objdump=$5 client=$6 checks=$7
shift 7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G ZIP -B "$work/out" >/dev/null)
root=talonar-windows-$version-$arch
zip=$work/out/$root.zip
expected="$root/README.txt
$root/bin/
$root/bin/talonar-cli.exe
$root/bin/talonar.exe
$root/bin/talonar_link.dll
$root/doc/
$root/doc/guide-ru.html
$root/include/
$root/include/link.h
$root/include/protocol.h
$root/lib/
$root/lib/talonar_link.lib"
listing=$(cmake -E tar tf "$zip" | LC_ALL=C sort)
if [ "$listing" != "$expected" ]; then
  printf 'zip holds:\n%s\nexpected:\n%s\n' "$listing" "$expected"
  exit 1
fi

case $arch in
  x86) machine=i386 ;;
  x64) machine=x86-64 ;;
esac
cd "$work"
cmake -E tar xf "$zip"
# The guide opens alone, from any folder: UTF-8, every picture inside it.
guide=$root/doc/guide-ru.html
grep -qi '<meta charset="utf-8"' "$guide" || { echo "$guide does not say it is UTF-8"; exit 1; }
grep -qF 'Руководство техника' "$guide" || { echo "$guide has not the guide's title"; exit 1; }
grep -q '<img src="data:image/png;base64,' "$guide" || { echo "$guide has no picture inside it"; exit 1; }
if grep -o '<img [^>]*src="[^"]*"' "$guide" | grep -v 'src="data:'; then
  echo "$guide names pictures outside it"
  exit 1
fi
for f in "$root"/bin/*.exe "$root"/bin/*.dll; do
  cmake -DOBJDUMP="$objdump" -DIMPORTS_OF="$f" -DMACHINE=$machine -P "$checks" >/dev/null
done
cmake -DOBJDUMP="$objdump" -DHEADER="$root/include/link.h" -DDLL="$root/bin/talonar_link.dll" -P "$checks" >/dev/null
"$cc" -O2 -Wall -Werror -I"$root/include" "$client" "$root/lib/talonar_link.lib" -o "$root/bin/dll_client.exe"
cmake -DOBJDUMP="$objdump" -DCLIENT="$root/bin/dll_client.exe" -DDLL="$root/bin/talonar_link.dll" -P "$checks" >/dev/null
if [ $# -eq 0 ]; then
  echo "package: $zip holds what it should, for $machine; a C program builds against its DLL"
  exit 0
fi

"$@" "$root/bin/dll_client.exe"
out=$("$@" "$root/bin/talonar-cli.exe" --version)
[ "$(printf '%s' "$out" | tr -d '\r')" = "talonar-cli $version" ] || { echo "talonar-cli --version: $out"; exit 1; }
echo "package: $zip holds what it should, for $machine; its DLL serves a C program; its talonar-cli runs"
