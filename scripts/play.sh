#!/usr/bin/env bash
# Installs what is missing, builds, starts the local ranking server on loopback and the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build

data="${XDG_DATA_HOME:-$HOME/.local/share}/quarvo"
mkdir -p "$data"
port="${QUARVO_RANKING_PORT:-8088}"
build/server/quarvo_server --address 127.0.0.1 --port "$port" --database "$data/ranking.sqlite" \
  >"$data/ranking-server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT

build/quarvo --ranking-url "http://127.0.0.1:$port" "$@"
