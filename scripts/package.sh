#!/usr/bin/env bash
# Builds the Debian package of tovaskel-apply (Release, with Debian's hardening
# flags, stripped) in build/package and prints the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DTOVASKEL_TESTS=OFF \
  -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build build/package -j"$(nproc)" >/dev/null
rm -rf build/package/packages
(cd build/package && cpack -G DEB >cpack.log 2>&1) || { cat build/package/cpack.log >&2; exit 1; }
realpath build/package/packages/*.deb
