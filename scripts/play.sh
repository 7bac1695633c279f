#!/usr/bin/env bash
# Installs what is missing (only what the game and its server need), builds the game and
# its ranking server into build-play/ (only those: the test command builds everything,
# into build/), starts the server on loopback and the game.
# QUARVO_RANKING_PORT asks for the server's port (default 8088); when another program
# holds it, the server takes a free port instead and says which.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
QUARVO_TARGETS="quarvo quarvo_server quarvo_resources" \
  scripts/build.sh build-play -DQUARVO_TESTS=OFF -DQUARVO_BENCH=OFF

data="${XDG_DATA_HOME:-$HOME/.local/share}/quarvo"
mkdir -p "$data"
. scripts/lib/ranking-server.sh
start_ranking_server build-play/server/quarvo_server "$data" "${QUARVO_RANKING_PORT:-8088}" || exit 1
trap 'kill "$RANKING_SERVER_PID" 2>/dev/null || true' EXIT

build-play/quarvo --ranking-url "http://127.0.0.1:$RANKING_SERVER_PORT" "$@"
