#!/usr/bin/env bash
# The game in a browser. Installs what is missing, builds the web target into build-web/
# (the site in build-web/site/: index.html, quarvo.js, quarvo.wasm, quarvo.data), then
# starts the ranking server on 127.0.0.1:8088 with that site as its web root and prints
# the address to open. `scripts/web.sh --build-only` builds and stops.
# QUARVO_RANKING_PORT picks another port; the ranking data live in ~/.local/share/quarvo/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
case "${1:-}" in
  --build-only) build_only=1 ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build-only]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
prefix="$(scripts/install-web-deps.sh | tail -n1)"
export NODE_PATH=/usr/share/nodejs

# The resources are drawn and synthesised by native tools, and the page's pictures cut
# from shots of the native game; the server is native too.
QUARVO_TARGETS="quarvo_resources quarvo_web_pictures quarvo_server" scripts/build.sh build-play -DQUARVO_TESTS=OFF -DQUARVO_BENCH=OFF

# The same build script as the desktop's; emcmake hands its configure step the wasm toolchain.
emcmake scripts/build.sh build-web -DCMAKE_BUILD_TYPE=Release \
  -DQUARVO_WASM_PREFIX="$prefix" -DQUARVO_WEB_RESOURCES="$(pwd)/build-play/resources" \
  -DQUARVO_WEB_PICTURES="$(pwd)/build-play/web-pictures"
echo "web: the site is in build-web/site/"
[ "$build_only" -eq 1 ] && exit 0

data="${XDG_DATA_HOME:-$HOME/.local/share}/quarvo"
mkdir -p "$data"
port="${QUARVO_RANKING_PORT:-8088}"
echo "web: open http://127.0.0.1:$port/ in a browser (Ctrl-C stops the server)"
# The admin listener on a free loopback port: scripts/play.sh's server may run beside it.
exec build-play/server/quarvo_server --address 127.0.0.1 --port "$port" --database "$data/ranking.sqlite" --verified-scores \
  --web-root build-web/site --admin-address 127.0.0.1:0
