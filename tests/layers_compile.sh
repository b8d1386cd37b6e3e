#!/usr/bin/env bash
# A crossing up the layers does not compile: a file of app/, given the include
# path of app/'s library and nothing more, finds the headers of the layers
# below (platform/, ansi/ ...) but not those of vt/, whichever brackets it uses.
# Usage: layers_compile.sh CXX INCLUDE_DIRS (colon-separated)
set -u
cxx=$1
IFS=: read -ra dirs <<<"$2"
flags=(-std=c++20 -fsyntax-only)
for d in "${dirs[@]}"; do flags+=("-I$d"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app"
fail=0

printf '#include "platform/console.h"\n#include <ansi/ansi.h>\n#include "app/run.h"\n' >"$work/app/legal.cpp"
if ! "$cxx" "${flags[@]}" "$work/app/legal.cpp" 2>"$work/legal.err"; then
  echo "app/ cannot include what it may:"; cat "$work/legal.err"; fail=1
fi

for include in '"vt/render.h"' '<vt/render.h>' '"terminal/pane_capture.h"'; do
  printf '#include "platform/pc.h"\n\n#include %s\n' "$include" >"$work/app/crossing.cpp"
  if "$cxx" "${flags[@]}" "$work/app/crossing.cpp" 2>"$work/crossing.err"; then
    echo "app/ compiled #include $include"; fail=1
  elif ! grep -Eq "app/crossing.cpp:3:.*(No such file|file not found)" "$work/crossing.err"; then
    echo "#include $include failed otherwise than at its file and line:"; cat "$work/crossing.err"; fail=1
  fi
done
exit $fail
