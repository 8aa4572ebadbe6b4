#!/usr/bin/env bash
# The Windows zip as a developer on the till gets it: exactly its files, a C
# program compiled against its header and import library and run beside its
# DLL under Wine, and its talonar-cli.exe.
#   package_test.sh BUILD_DIR VERSION CC DLL_CLIENT.c EMULATOR...
set -euo pipefail
build=$1 version=$2 cc=$3 client=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G ZIP -B "$work/out" >/dev/null)
zip=$work/out/talonar-windows-$version.zip
root=talonar-windows-$version
expected="$root/README.txt
$root/bin/
$root/bin/talonar-cli.exe
$root/bin/talonar_link.dll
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

cd "$work"
cmake -E tar xf "$zip"
"$cc" -O2 -Wall -Werror -I"$root/include" "$client" "$root/lib/talonar_link.lib" -o "$root/bin/dll_client.exe"
"$@" "$root/bin/dll_client.exe"
out=$("$@" "$root/bin/talonar-cli.exe" --version)
[ "$(printf '%s' "$out" | tr -d '\r')" = "talonar-cli $version" ] || { echo "talonar-cli --version: $out"; exit 1; }
echo "package: $zip holds what it should; its DLL serves a C program; its talonar-cli runs"
