#!/usr/bin/env bash
# Builds tovaskel-apply and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTOVASKEL_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target tovaskel-apply >/dev/null
exec build/release/tovaskel-apply
