#!/usr/bin/env bash
# Builds the Debian packages of tovaskel-apply in build/package and prints the
# paths of the .deb files: tovaskel-apply (the terminal program, the
# simulation driver, their manual pages and the docs) and, where SDL2 is
# there, tovaskel-apply-window (the window program, its desktop entry and
# icon).
#
# The distribution's flags (dpkg-buildflags, with all of Debian's hardening)
# take the place of CMake's own for Release, with stack clash and control
# flow protection added where the compiler has them. The same sources give
# the same bytes whatever the umask, the folder or the time: every date in
# the packages is SOURCE_DATE_EPOCH (the newest changelog entry's, or the last
# commit's, unless it is set already), every mode is set explicitly, and the
# source folder is mapped to "." in what the compiler records.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp 2>/dev/null ||
                      git log -1 --format=%ct 2>/dev/null || true)
  [ -n "$SOURCE_DATE_EPOCH" ] || { echo "package.sh: no date in packaging/changelog nor a commit" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

# dpkg-buildflags maps the current folder, the source's, to "." (fixfilepath).
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
compiler=${CXX:-c++}
for flag in -fstack-clash-protection -fcf-protection; do
  if echo 'int main() { return 0; }' | "$compiler" -x c++ -Werror "$flag" -o /dev/null - 2>/dev/null; then
    CFLAGS+=" $flag"
    CXXFLAGS+=" $flag"
  fi
done

# Release with nothing of CMake's own but -DNDEBUG: the distribution's -O2
# stands.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DTOVASKEL_TESTS=OFF \
  -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build build/package -j"$(nproc)" >/dev/null
rm -rf build/package/packages
# The staged files get their modes from the packaging; the members of the
# .deb archive itself take theirs from the umask CPack runs under.
(cd build/package && umask 022 && cpack -G DEB >cpack.log 2>&1) || { cat build/package/cpack.log >&2; exit 1; }
realpath build/package/packages/*.deb
