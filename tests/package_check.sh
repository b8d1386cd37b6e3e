#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh built: lintian finds no
# error or warning, even in packages made under umask 077; each declares its
# run-time dependencies, the terminal one none of a desktop's; every program
# is hardened; the two together hold exactly what the build installs; their
# programs and manual pages work once unpacked; and the same sources built
# again in another folder, later, under another umask, give the same bytes.
# Usage: package_check.sh PACKAGE.deb... (as scripts/package.sh prints them)
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

terminal_deb= window_deb=
for deb in "$@"; do
  case $(dpkg-deb -f "$deb" Package) in
    tovaskel-apply) terminal_deb=$(realpath "$deb") ;;
    tovaskel-apply-window) window_deb=$(realpath "$deb") ;;
    *) fail "$deb is not one of ours" ;;
  esac
done
[ -n "$terminal_deb" ] || fail "no tovaskel-apply package among: $*"
[ -n "$window_deb" ] || fail "no tovaskel-apply-window package among: $*"
debs=("$terminal_deb" "$window_deb")
build=$(dirname "$(dirname "$terminal_deb")")
version=$(dpkg-deb -f "$terminal_deb" Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same sources, copied to another folder and built there later under
# umask 077, give the same bytes.
mkdir "$work/source"
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
   xargs -0 cp --parents -t "$work/source" 2>/dev/null) ||
  (cd "$source" && tar --exclude=./build -cf - . | tar -xf - -C "$work/source")
again=$(cd "$work/source" && umask 077 && bash scripts/package.sh)
[ "$(wc -l <<<"$again")" = 2 ] || fail "the second build gave other packages: $again"
for deb in "${debs[@]}"; do
  cmp -s "$deb" "$work/source/build/package/packages/$(basename "$deb")" ||
    fail "$(basename "$deb") differs when built again in another folder under umask 077"
done
# cpack run straight under umask 077 packs the same files, with the same modes.
rebuilt=$work/source/build/package
rm -rf "$rebuilt/packages"
(cd "$rebuilt" && umask 077 &&
   SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source/packaging/changelog" -STimestamp) cpack -G DEB >/dev/null 2>&1)
for deb in "${debs[@]}"; do
  for member in control.tar.gz data.tar.xz; do
    cmp -s <(ar p "$deb" $member) <(ar p "$rebuilt/packages/$(basename "$deb")" $member) ||
      fail "$(basename "$deb"): $member differs when packed by cpack under umask 077"
  done
done
lintian --fail-on error,warning "$rebuilt"/packages/*.deb >/dev/null 2>&1 ||
  fail "lintian: $(lintian "$rebuilt"/packages/*.deb 2>&1)"
rm -rf "$work/source"

# What each package needs. The terminal program needs the C library alone; the
# package, for the simulation driver, the C++ library and libpng besides,
# and nothing of a desktop.
depends=$(dpkg-deb -f "$terminal_deb" Depends)
for lib in libc6 libstdc++6 libpng16-16; do
  [[ ", $depends" == *", $lib "* ]] || fail "tovaskel-apply's Depends has no $lib: $depends"
done
desktop_libs='sdl|x11|xcb|xext|xrandr|xcursor|xi|xss|xkb|wayland|decor|pulse|asound|jack|sndio|drm|gbm|gl|egl|dbus'
if echo "$depends" | tr ',' '\n' | grep -Eiq "^ *lib($desktop_libs)"; then
  fail "tovaskel-apply depends on a desktop's libraries: $depends"
fi
window_depends=$(dpkg-deb -f "$window_deb" Depends)
for dependency in "tovaskel-apply (= $version)" "libsdl2-2.0-0 "; do
  [[ ", $window_depends" == *", $dependency"* ]] ||
    fail "tovaskel-apply-window's Depends has no $dependency: $window_depends"
done

# Every program hardened. Control flow protection is marked on a program
# only when the C library's start files carry the mark too (not so in
# Debian 12): there the code is seen to have been built with it instead.
cfi_marked() {
  echo 'int main() { return 0; }' | cc -x c -fcf-protection -o "$work/cfi" - 2>/dev/null &&
    readelf -n "$work/cfi" | grep -q 'x86 feature: IBT, SHSTK'
}
hardening=()
cfi_marked || hardening=(--nocfprotection)
mkdir "$work/root"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/root"; done
cd "$work/root"
programs=(usr/bin/* usr/libexec/tovaskel-apply/*)
for program in "${programs[@]}"; do
  report=$(hardening-check "${hardening[@]}" "$program") || fail "hardening-check: $report"
  if [ ${#hardening[@]} -gt 0 ] && [ "$(uname -m)" = x86_64 ]; then
    [ "$(objdump -d "$program" | grep -cw endbr64)" -gt 0 ] || fail "$program is built without -fcf-protection"
  fi
  ! readelf -S "$program" | grep -q '\.comment' || fail "$program keeps its .comment section"
done
# The terminal program needs nothing but the C library's own (libc6's) files.
for lib in $(readelf -d usr/bin/tovaskel-apply | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  dpkg -S "*/$lib" 2>/dev/null | grep -q '^libc6:' || fail "tovaskel-apply needs $lib, which is not the C library's"
done
# The distribution's optimisation and hardening flags reach every compile.
commands=$(grep '"command"' "$build/compile_commands.json")
! grep -q -- ' -O3' <<<"$commands" || fail "CMake's -O3 is in the package build"
for flag in -O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fstack-clash-protection -fcf-protection; do
  [ "$(grep -c -- " $flag " <<<"$commands")" = "$(wc -l <<<"$commands")" ] ||
    fail "not every compile of the package build has $flag"
done

# Together the two packages hold exactly what the build installs.
DESTDIR="$work/installed" cmake --install "$build" --prefix /usr >/dev/null
listed() { (cd "$1" && find . ! -type d | sort); }
packed=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$packed" = "$(listed "$work/installed")" ] ||
  fail "the packages do not hold what the build installs: $(diff <(echo "$packed") <(listed "$work/installed"))"

# The desktop entry starts a program of its own package, by its absolute path.
entry=usr/share/applications/tovaskel-apply.desktop
exec_line=$(grep '^Exec=' "$entry")
program=${exec_line#Exec=}
program=${program%% *}
[[ $program == /* ]] || fail "$entry: Exec is not an absolute path: $exec_line"
dpkg-deb -c "$window_deb" | awk '{print $6}' | grep -qx ".$program" ||
  fail "$entry: $program is not in tovaskel-apply-window"

[ "$(usr/bin/tovaskel-apply --version)" = "tovaskel-apply $version" ] || fail "tovaskel-apply --version"
[ "$(usr/bin/tovaskel-apply-sim --version)" = "tovaskel-apply-sim $version" ] || fail "tovaskel-apply-sim --version"
usr/bin/tovaskel-apply --window --help | head -1 | grep -qx 'Usage: tovaskel-apply --window \[OPTION\]\.\.\.' ||
  fail "tovaskel-apply --window does not start the window program of the other package"
for page in usr/share/man/man1/tovaskel-apply.1.gz usr/share/man/man1/tovaskel-apply-sim.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

# Without the window package, --window says which package it needs.
mkdir "$work/terminal-only"
dpkg-deb -x "$terminal_deb" "$work/terminal-only"
status=0
told=$("$work/terminal-only/usr/bin/tovaskel-apply" --window 2>&1 >/dev/null) || status=$?
[ $status = 1 ] && [[ $told == *"package tovaskel-apply-window"* ]] ||
  fail "tovaskel-apply --window without the window package: status $status, \"$told\""

for deb in "${debs[@]}"; do echo "package $(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"; done
echo "packages lintian clean, hardened, and the same when built again"
