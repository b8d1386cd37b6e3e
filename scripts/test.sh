#!/usr/bin/env bash
# Builds every configuration and passes every test: g++ with warnings as
# errors, clang, AddressSanitizer with UndefinedBehaviorSanitizer, the Debian
# packages checked with lintian and built twice to the same bytes, the
# terminal program built with POSIX.1-2008 alone and with musl (its
# pseudo-terminal tests run against both), the web page in Chromium, Firefox
# ESR and WebKitGTK, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}

configure_and_test() {
  local dir=$1; shift
  echo "== $dir"
  cmake -S . -B "build/$dir" -DTOVASKEL_WERROR=ON -DTOVASKEL_TESTS=ON "$@" >/dev/null
  cmake --build "build/$dir" -j"$jobs" >/dev/null
  ctest --test-dir "build/$dir" -j"$jobs" --output-on-failure --no-tests=error
}

configure_and_test debug -DCMAKE_BUILD_TYPE=Debug
configure_and_test release -DCMAKE_BUILD_TYPE=Release -DTOVASKEL_BENCH=ON
CC=clang CXX=clang++ configure_and_test asan -DCMAKE_BUILD_TYPE=Debug -DTOVASKEL_SANITIZE=ON

echo "== packages"
# shellcheck disable=SC2046
bash tests/package_check.sh $(bash scripts/package.sh)

echo "== the terminal program beyond Linux and glibc (POSIX.1-2008 alone, musl)"
bash tests/portable_check.sh build/debug

echo "== web page (emscripten; Chromium, Firefox ESR, WebKitGTK)"
bash scripts/web.sh --build-only >/dev/null
(cd web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
TOVASKEL_SIM=build/release/tovaskel-apply-sim node --test web/tests/serve.test.mjs web/tests/browser.test.mjs web/tests/everyone.test.mjs web/tests/engines.test.mjs </dev/null

echo "== fuzz (${fuzz_seconds} s a target)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DTOVASKEL_WERROR=ON -DTOVASKEL_FUZZ=ON -DTOVASKEL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j"$jobs" >/dev/null
pids=()
for target in build/fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  "$target" -seed=1 -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus" >"build/fuzz/$name.log" 2>&1 &
  pids+=("$!:$name")
done
failed=0
for entry in "${pids[@]}"; do
  if wait "${entry%%:*}"; then
    echo "fuzz ${entry#*:}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/${entry#*:}.log" || true)"
  else
    echo "fuzz ${entry#*:} FAILED:"; tail -40 "build/fuzz/${entry#*:}.log"; failed=1
  fi
done
[ $failed -eq 0 ]
echo "All tests passed."
