#!/usr/bin/env bash
# The game in a browser. Installs what is missing, builds the web target into build-web/
# (the finished site in build-web/site/), then starts the ranking server with that site
# as its web root and prints every address to open. Ctrl-C stops the server.
#   scripts/web.sh                    serve on 127.0.0.1 (this machine only)
#   scripts/web.sh --address 0.0.0.0  serve every device on the same network (a phone)
#   scripts/web.sh --build-only       build and stop
# The port is 8088 (QUARVO_RANKING_PORT picks another); when another program holds it the
# server takes a free one. The ranking data live in ~/.local/share/quarvo/ beside
# play.sh's, in files of their own (web-ranking.sqlite, web-ranking-server.log), so
# both scripts can run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: scripts/web.sh [--build-only] [--address ADDR]" >&2; exit 2; }
build_only=0
address=127.0.0.1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) build_only=1 ;;
    --address) [ $# -ge 2 ] || usage; address=$2; shift ;;
    --address=*) address=${1#--address=} ;;
    *) usage ;;
  esac
  shift
done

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
source scripts/lib/ranking-server.sh
RANKING_SERVER_ADDRESS=$address RANKING_SERVER_FILES=web-ranking RANKING_SERVER_CALLER=web.sh \
  start_ranking_server build-play/server/quarvo_server "$data" "${QUARVO_RANKING_PORT:-8088}" --web-root build-web/site ||
  exit 1
trap 'kill "$RANKING_SERVER_PID" 2>/dev/null || true' EXIT INT TERM

# Every address the page can be opened at: on all interfaces, each of this machine's.
addresses=("$address")
if [ "$address" = 0.0.0.0 ]; then
  addresses=(127.0.0.1)
  for found in $(hostname -I 2>/dev/null || true); do
    case "$found" in *.*) addresses+=("$found") ;; esac
  done
fi
echo "web: open the game in a browser at (Ctrl-C stops the server):"
for each in "${addresses[@]}"; do echo "  http://$each:$RANKING_SERVER_PORT/"; done
if [ "$address" != 127.0.0.1 ]; then
  echo "web: installing the game and playing offline need HTTPS or localhost; over plain http" \
       "from another device the page plays online only"
fi
wait "$RANKING_SERVER_PID"
