#!/usr/bin/env bash
# Builds the web page and prints its figures: size gzipped, and timing in
# headless Chromium (about 30 s).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
bash scripts/web.sh --build-only
(cd web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
exec node web/bench.mjs
