#!/usr/bin/env bash
# Builds the benchmarks in a Release configuration and prints their table.
# Takes about three minutes of real time: the real program is timed on a
# pseudo-terminal, behind links down to 9,600 baud. --bytes-only prints the
# bytes on the wire alone (fast); --no-links leaves the slow links out,
# --links-only runs them alone. --door measures door sessions instead
# (about half a minute).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh bench
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVASKEL_BENCH=ON -DTOVASKEL_TESTS=OFF >/dev/null
if [ "${1:-}" = --door ]; then
  cmake --build "$build" -j"${JOBS:-4}" --target tovaskel-bench-door >/dev/null
  shift
  exec "$build/bench/tovaskel-bench-door" "$@"
fi
cmake --build "$build" -j"${JOBS:-4}" --target tovaskel-bench >/dev/null
exec "$build/bench/tovaskel-bench" "$@"
