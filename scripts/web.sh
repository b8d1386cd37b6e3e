#!/usr/bin/env bash
# Builds the web page with Debian's emscripten into build/web/ (index.html and
# the page.js, tovaskel-apply.js and .wasm it loads, each named by a hash of its
# content; tovaskel-apply.html is the same page in one file, which opens from
# file:// too) and serves that folder on 127.0.0.1.
# Usage: scripts/web.sh [--build-only] [--port N]
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
port=8000
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) build_only=1 ;;
    --port) port=$2; shift ;;
    *) echo "usage: scripts/web.sh [--build-only] [--port N]" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/deps.sh web
# Debian's emscripten finds its JavaScript modules (acorn) only through this.
export NODE_PATH=/usr/share/nodejs
# The library cache is Debian's prebuilt one; emscripten needs no network.
jobs=${TOVASKEL_JOBS:-$(nproc)}

build_one() {
  local dir=$1; shift
  mkdir -p "$dir"
  if ! { emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOVASKEL_WERROR=ON "$@" &&
         cmake --build "$dir" -j"$jobs" --target tovaskel-apply-web; } >"$dir/build.log" 2>&1; then
    cat "$dir/build.log" >&2
    echo "web build failed ($dir/build.log)" >&2
    exit 1
  fi
}
build_one build/web-cmake
build_one build/web-cmake-single -DTOVASKEL_WEB_SINGLE_FILE=ON

out=build/web
rm -rf "$out"
mkdir -p "$out"
node web/stage.mjs web build/web-cmake/web/tovaskel-apply.js build/web-cmake/web/tovaskel-apply.wasm "$out"
node web/single.mjs web build/web-cmake-single/web/tovaskel-apply.js "$out/tovaskel-apply.html"
echo "Built $out/: $(cd "$out" && ls | tr '\n' ' ')"

[ $build_only -eq 1 ] && exit 0
exec node web/serve.mjs "$out" "$port"
