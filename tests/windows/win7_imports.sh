#!/usr/bin/env bash
# The programs and the DLL run on Windows 7 SP1: each says 6.1 as the OS and
# subsystem version in its PE header, imports only functions of
# win7_imports.txt (Windows 7's own) and no API-set DLL, and each program's
# manifest names Windows 7 among the versions it is for.
#   win7_imports.sh OBJDUMP LIST FILE...
set -uo pipefail
objdump=$1 list=$2
shift 2
# The supportedOS Id of Windows 7 in an application manifest.
win7_guid='{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'

allowed=$(mktemp)
trap 'rm -f "$allowed"' EXIT
grep -v -e '^#' -e '^[[:space:]]*$' "$list" | LC_ALL=C sort -u >"$allowed"

failed=0
fail() { echo "$1"; failed=1; file_failed=1; }

for f in "$@"; do
  name=$(basename "$f") file_failed=0
  if ! dump=$("$objdump" -p "$f"); then
    fail "$name: $objdump -p failed"
    continue
  fi

  for field in OSystem:OS Subsystem:subsystem; do
    major=$(awk -v k="Major${field%:*}Version" '$1 == k { print $2 }' <<<"$dump")
    minor=$(awk -v k="Minor${field%:*}Version" '$1 == k { print $2 }' <<<"$dump")
    [ "$major.$minor" = 6.1 ] || fail "$name: ${field#*:} version $major.$minor in its PE header, not 6.1"
  done

  # One DLL!function a line, the DLL in lower case; by ordinal, DLL!#N.
  imports=$(awk '
    /^\tDLL Name: / { dll = tolower($3); next }
    dll != "" && /^$/ { dll = ""; next }
    dll != "" && /^\t[0-9a-f]+[ \t]/ {
      fn = ($3 == "" || $3 == "<none>") ? "#" $2 : $3
      print dll "!" fn
    }' <<<"$dump" | LC_ALL=C sort -u)
  if [ -z "$imports" ]; then
    fail "$name: no import found in $objdump -p's output"
    continue
  fi
  while IFS= read -r imp; do
    case $imp in
      api-ms-win-* | ext-ms-win-*) fail "$name imports $imp: an API-set DLL, which Windows 7 lacks or resolves only in part" ;;
      *) fail "$name imports $imp, which is not in $(basename "$list") (what Windows 7 has)" ;;
    esac
  done < <(LC_ALL=C comm -23 - "$allowed" <<<"$imports")

  case $name in
    *.exe) grep -q -F "$win7_guid" "$f" || fail "$name: its manifest does not name Windows 7 ($win7_guid)" ;;
  esac
  [ $file_failed -ne 0 ] || echo "$name: 6.1, $(wc -l <<<"$imports") imports, all Windows 7's"
done

exit $failed
