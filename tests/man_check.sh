#!/usr/bin/env bash
# The manual pages format without a warning from groff or man, and each has
# the sections a reader looks for.
# Usage: man_check.sh PAGE.1...
set -euo pipefail
export LC_ALL=C.UTF-8  # ${#line} counts characters
command -v groff >/dev/null && command -v man >/dev/null || { echo "groff or man missing"; exit 77; }
failed=0
for page in "$@"; do
  for warnings in "$(groff -ww -z -man "$page" 2>&1)" \
                  "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"; do
    [ -z "$warnings" ] || { echo "$page: $warnings"; failed=1; }
  done
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES 'EXIT STATUS' ENVIRONMENT EXAMPLES AUTHORS \
                 'REPORTING BUGS' 'SEE ALSO'; do
    grep -qx "\.SH $section" "$page" || { echo "$page: no section $section"; failed=1; }
  done
  # Where the page tells of the window, its synopsis shows the --window form
  # and its environment the variables that name the desktop.
  if grep -qx '\.SH WINDOW' "$page"; then
    section_of() { sed -n "/^\.SH $1\$/,/^\.SH /p" "$page"; }
    section_of SYNOPSIS | grep -q 'tovaskel\\-apply \\-\\-window' ||
      { echo "$page: the synopsis has no --window"; failed=1; }
    for variable in DISPLAY WAYLAND_DISPLAY; do
      section_of ENVIRONMENT | grep -qw "$variable" || { echo "$page: ENVIRONMENT lacks $variable"; failed=1; }
    done
  fi
  # Each line man shows fits an 80-column terminal.
  long=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null |
         while IFS= read -r line; do [ ${#line} -le 80 ] || echo "$line"; done)
  [ -z "$long" ] || { echo "$page: lines wider than 80 columns:"; echo "$long"; failed=1; }
done
exit $failed
