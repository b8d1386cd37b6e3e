#!/usr/bin/env bash
# The window's figures (tovaskel-bench-window) on an Xvfb of 1920 x 1080 of
# their own: its CPU on the title menu, in the form and fullscreen, its
# resident size and threads, through each way of drawing; about two minutes.
# Arguments go to tovaskel-bench-window (--seconds N: each CPU figure over N
# seconds, default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh bench
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVASKEL_BENCH=ON -DTOVASKEL_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target tovaskel-bench-window tovaskel-apply-window >/dev/null
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$build/window/tovaskel-bench-window" "$@"
