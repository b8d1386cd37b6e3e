#!/usr/bin/env bash
# Builds tovaskel-apply and runs it in this terminal (with --window: in a
# window of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTOVASKEL_TESTS=OFF >/dev/null
targets=(tovaskel-apply)
if [ "${1:-}" = --window ]; then targets+=(tovaskel-apply-window); fi
cmake --build build/release -j"$(nproc)" --target "${targets[@]}" >/dev/null
exec build/release/tovaskel-apply "$@"
