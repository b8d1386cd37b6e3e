#!/usr/bin/env bash
# The terminal program beyond Linux and glibc. It is built twice, alone:
# with POSIX.1-2008 and no GNU extensions (-D_POSIX_C_SOURCE=200809L
# -U_GNU_SOURCE), waiting with select as on macOS; and with the musl C
# library, waiting with poll as on the BSDs. The tests that play its terminal
# on a pseudo-terminal, and in tmux, and those that play a door's telnet peer,
# then run against each of the two.
# Usage: portable_check.sh TEST_BUILD_DIR (a build with the tests, such as build/debug)
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
tests=$(cd "$1" && pwd)
jobs=$(nproc)
fail() { echo "FAIL: $*" >&2; exit 1; }

build() {
  local dir=$1; shift
  cmake -S "$source" -B "$source/build/$dir" -DTOVASKEL_TERMINAL_ONLY=ON -DTOVASKEL_WERROR=ON \
    -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$source/build/$dir" --target tovaskel-apply -j"$jobs" >/dev/null
}
strict="-D_POSIX_C_SOURCE=200809L -U_GNU_SOURCE"
build posix -DCMAKE_C_FLAGS="$strict" -DCMAKE_CXX_FLAGS="$strict" -DTOVASKEL_WAIT=select
CC=musl-gcc CXX="$source/tests/musl-g++" build musl -DTOVASKEL_WAIT=poll

# The musl program needs musl's C library and nothing else.
musl=$source/build/musl/tovaskel-apply
needed=$(readelf -d "$musl" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ "$needed" = "libc.so " ] || fail "the musl build needs $needed"
readelf -l "$musl" | grep -q 'interpreter: /lib/ld-musl-' || fail "the musl build is not started by musl's loader"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# musl numbers the real-time signals from 35 (glibc from 34): the tests send
# the program its own C library's.
printf '#include <signal.h>\n#include <stdio.h>\nint main(void) { printf("%%d %%d\\n", SIGRTMIN, SIGRTMAX); }\n' \
  >"$work/rt.c"
musl-gcc -o "$work/rt" "$work/rt.c"
read -r musl_rtmin musl_rtmax < <("$work/rt")
pty_tests='^(LiveDetection|Signals|StalledTerminal|Signals/StalledTerminalSignal|Pane|StartScreen|Door)\.'
for dir in posix musl; do
  # The program the tests start, through a stand-in that notes each start
  # (an empty file: a test may forbid writing any) and then becomes the
  # program, so that the tests are seen to run it.
  starts=$work/$dir.starts
  mkdir "$starts"
  printf '#!/bin/sh\n: >%s/$$\nexec %s "$@"\n' "$starts" "$source/build/$dir/tovaskel-apply" >"$work/$dir-app"
  chmod +x "$work/$dir-app"
  echo "pseudo-terminal tests against the $dir build"
  rt=()
  [ $dir = musl ] && rt=(TOVASKEL_APP_SIGRTMIN="$musl_rtmin" TOVASKEL_APP_SIGRTMAX="$musl_rtmax")
  if ! env "${rt[@]}" TOVASKEL_APP="$work/$dir-app" ctest --test-dir "$tests" -j"$jobs" -R "$pty_tests" --output-on-failure \
         --no-tests=error >"$work/$dir.log" 2>&1; then
    cat "$work/$dir.log"
    fail "the pseudo-terminal tests fail against the $dir build"
  fi
  grep -E 'tests passed|tests failed' "$work/$dir.log"
  [ -n "$(ls "$starts")" ] || fail "the tests did not start the $dir build"
done
