#!/usr/bin/env bash
# Builds the floor page (floor.c) with the same emscripten and SDL as the game's site:
#   bench/web/floor/build.sh WASM_PREFIX OUT_DIR
set -euo pipefail
prefix=$1; out=$2
here="$(cd "$(dirname "$0")" && pwd)"
export NODE_PATH=/usr/share/nodejs
mkdir -p "$out"
emcc -O2 "$here/floor.c" -I"$prefix/include/SDL2" "$prefix/lib/libSDL2.a" -sENVIRONMENT=web \
  -o "$out/floor.js"
cp "$here/index.html" "$out/index.html"
