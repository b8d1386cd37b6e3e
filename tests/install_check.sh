#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR under the prefix /usr, sees that
# everything lands in its usual place, and runs the installed programs from
# there, away from the source and build trees.
# Usage: install_check.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null

doc=usr/share/doc/tovaskel-apply
for f in usr/bin/tovaskel-apply usr/bin/tovaskel-apply-sim; do
  [ -f "$dest/$f" ] && [ "$(stat -c %a "$dest/$f")" = 755 ] || fail "$f missing or not mode 755"
  ! readelf -d "$dest/$f" | grep -Eq 'RPATH|RUNPATH' || fail "$f carries a run path"
done
for f in usr/share/man/man1/tovaskel-apply.1.gz usr/share/man/man1/tovaskel-apply-sim.1.gz \
         $doc/README.md $doc/LICENSE $doc/copyright $doc/changelog.gz \
         $doc/docs/screen1.png $doc/docs/screen2.png $doc/docs/screen3.png $doc/docs/web.png \
         $doc/examples/tovaskel-apply-telnet.socket $doc/examples/tovaskel-apply-telnet@.service; do
  [ -f "$dest/$f" ] && [ "$(stat -c %a "$dest/$f")" = 644 ] || fail "$f missing or not mode 644"
done
outside=$(cd "$dest" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
for f in "$dest"/usr/share/man/man1/*.gz "$dest/$doc/changelog.gz"; do gzip -t "$f" || fail "$f is not gzip"; done
# No text file installed names the trees it was built from.
for tree in "$source" "$build"; do
  named=$(grep -rIl -- "$tree" "$dest" || true)
  [ -z "$named" ] || fail "installed files name $tree: $named"
done

# Where the window program is built, the desktop entry starts it by its
# absolute path under whatever prefix the install is given.
if [ -f "$dest/usr/libexec/tovaskel-apply/tovaskel-apply-window" ]; then
  other=$(mktemp -d -p "$dest")
  DESTDIR="$other" cmake --install "$build" --prefix /opt/tovaskel --component window >/dev/null
  for prefix in /usr /opt/tovaskel; do
    root=$dest
    [ $prefix = /usr ] || root=$other
    entry=$root$prefix/share/applications/tovaskel-apply.desktop
    exec_line=$(grep '^Exec=' "$entry") || fail "$entry is missing or has no Exec"
    [ "$exec_line" = "Exec=$prefix/libexec/tovaskel-apply/tovaskel-apply-window" ] && [ -x "$root${exec_line#Exec=}" ] ||
      fail "under $prefix the desktop entry starts no installed program: $exec_line"
  done
  rm -rf "$other"
fi

# The installed programs, run from an empty folder with the trees out of reach
# of the current directory.
run=$(mktemp -d -p "$dest")
cd "$run"
[ "$("$dest/usr/bin/tovaskel-apply" --version)" = "tovaskel-apply $version" ] || fail "tovaskel-apply --version"
[ "$("$dest/usr/bin/tovaskel-apply-sim" --version)" = "tovaskel-apply-sim $version" ] || fail "tovaskel-apply-sim --version"
"$dest/usr/bin/tovaskel-apply" --help | head -1 | grep -qx 'Usage: tovaskel-apply \[OPTION\]' || fail "tovaskel-apply --help"
"$dest/usr/bin/tovaskel-apply-sim" --help | head -1 | grep -qx 'Usage: tovaskel-apply-sim \[OPTION\]\.\.\.' ||
  fail "tovaskel-apply-sim --help"
"$dest/usr/bin/tovaskel-apply-sim" --screen 1 --png title.png
cmp -s title.png "$source/docs/screen1.png" || fail "the installed simulation driver draws the title differently"

# man finds the pages in the installed layout and shows them without warnings.
for page in tovaskel-apply tovaskel-apply-sim; do
  [ "$(MANPATH="$dest/usr/share/man" man -w "$page")" = "$dest/usr/share/man/man1/$page.1.gz" ] ||
    fail "man does not find $page in the installed layout"
  warnings=$(MANPATH="$dest/usr/share/man" LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
echo "installed and run from $dest"
