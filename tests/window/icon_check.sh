#!/usr/bin/env bash
# The window's part of an install: the desktop entry passes
# desktop-file-validate, ties itself to the window's class, and names an icon
# that the hicolor theme holds at every usual size (each PNG of its size) and
# as a scalable one.
# Usage: tests/window/icon_check.sh BUILD_DIR
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "icon_check: $*" >&2; exit 1; }

cmake --install "$build" --component window --prefix "$dest/usr" >/dev/null
entry=$dest/usr/share/applications/tovaskel-apply.desktop
[ -f "$entry" ] || fail "no desktop entry installed"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$icon" ] || fail "the entry names no icon"
[ "$(sed -n 's/^StartupWMClass=//p' "$entry")" = tovaskel-apply ] || fail "StartupWMClass is not the entry's name"
theme=$dest/usr/share/icons/hicolor
for n in 16 22 24 32 48 64 128 256; do
  png=$theme/${n}x${n}/apps/$icon.png
  [ -f "$png" ] || fail "no $png"
  file -b "$png" | grep -q "^PNG image data, $n x $n," || fail "$png is not $n x $n: $(file -b "$png")"
done
svg=$theme/scalable/apps/$icon.svg
[ -f "$svg" ] || fail "no $svg"
grep -q '^<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || fail "$svg is no SVG"

# A file the tool cannot write (a full disk) fails it, so that the build stops
# rather than install a cut icon.
for target in 48x48/apps/tovaskel-apply.png scalable/apps/tovaskel-apply.svg; do
  full=$dest/full-$(basename "$(dirname "$(dirname "$target")")")
  mkdir -p "$full/hicolor/$(dirname "$target")"
  ln -s /dev/full "$full/hicolor/$target"
  if "$build/window/vgaicon" "$full" 2>/dev/null; then fail "vgaicon says it wrote $target to a full disk"; fi
done
