#!/usr/bin/env bash
# Checks a built Debian package: lintian finds no error or warning, it declares
# its run-time dependencies, and its programs and manual pages work once
# unpacked.
# Usage: package_check.sh PACKAGE.deb
set -euo pipefail
deb=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

lintian --fail-on error,warning "$deb" >/dev/null 2>&1 ||
  fail "lintian: $(lintian "$deb" 2>&1)"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libpng16-16; do
  [[ ", $depends" == *", $lib "* ]] || fail "Depends has no $lib: $depends"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
cd "$root"
# Every program in the package, the window program's too, as dh_strip leaves it.
for program in usr/bin/* usr/libexec/tovaskel-apply/*; do
  [ -f "$program" ] || continue
  ! readelf -S "$program" | grep -q '\.comment' || fail "$program keeps its .comment section"
done
[ "$(usr/bin/tovaskel-apply --version)" = "tovaskel-apply $version" ] || fail "tovaskel-apply --version"
[ "$(usr/bin/tovaskel-apply-sim --version)" = "tovaskel-apply-sim $version" ] || fail "tovaskel-apply-sim --version"
for page in usr/share/man/man1/tovaskel-apply.1.gz usr/share/man/man1/tovaskel-apply-sim.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
echo "package $(basename "$deb"): lintian clean, Depends: $depends"
