#!/usr/bin/env bash
# Builds a Release tree and makes the Debian package talonar_<version>_<arch>.deb.
#   scripts/package.sh                 builds in build-package/, package there
#   BUILD=dir scripts/package.sh        another build directory
# The package's path is the last line printed. TALONAR_JOBS: jobs for the
# build (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/install-deps.sh package
BUILD=${BUILD:-build-package}
umask 022

# Debian's hardening flags for packaged programs (fortify, stack protector,
# relro, bindnow), as dpkg-buildflags gives them.
# No debug information: the package's programs are stripped anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

# Only the installed targets are built: install does not pull in "all".
cmake --preset package -B "$BUILD" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$BUILD" -j"$jobs" --target talonar_install_set

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
logged=$(dpkg-parsechangelog -l packaging/changelog -S Version)
if [ "$version" != "$logged" ]; then
  echo "package.sh: version $version has no entry in packaging/changelog (latest is $logged)" >&2
  exit 1
fi

rm -f "$BUILD"/talonar_*.deb
(cd "$BUILD" && cpack --config CPackConfig.cmake -B "$PWD" >&2)
deb=$(ls "$BUILD"/talonar_"$version"_*.deb)
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
