#!/usr/bin/env bash
# Builds the Debian package quillon_<version>_<arch>.deb from a clean Release build, the way a
# packager builds: Debian's compiler and linker flags (hardening included), warnings not taken
# as errors.  The package lands in $1 (default: the current folder); its path is the last line
# printed.  Install it with: sudo apt install ./quillon_<version>_<arch>.deb
set -euo pipefail
out=$(realpath "${1:-.}")
cd "$(dirname "$0")/.."
tools/setup.sh
dir=${QUILLON_PACKAGE_BUILD:-build-package}
rm -rf "$dir"
mkdir -p "$out"
# Debian's flags for a package; CMake reads CFLAGS, CXXFLAGS and LDFLAGS, not CPPFLAGS.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF \
  -DQUILLON_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)"
(cd "$dir" && cpack -G DEB >cpack.log) || { cat "$dir/cpack.log"; exit 1; }
deb=$(ls "$dir"/package/quillon_*.deb)
cp "$deb" "$out/"
echo "$out/$(basename "$deb")"
