#!/usr/bin/env bash
# How scripts/play.sh starts the local ranking server: on the port asked for when it is
# free, on a free port (and saying so) when another program holds it, and a clear stop
# when the server cannot start. Usage: ranking_server_start_test.sh SERVER_BINARY
set -uo pipefail
binary=$1
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../scripts/lib/ranking-server.sh"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$work/other" "$work/player" "$work/broken/ranking.sqlite"

# Another program on a port: here a first server on a free port of its own.
if start_ranking_server "$binary" "$work/other" 0 2>"$work/other.err"; then
  pids+=("$RANKING_SERVER_PID")
  held=$RANKING_SERVER_PORT
  ranking_port_taken "$held" || fail "the first server does not listen on $held"
else
  fail "a server on a free port did not start: $(cat "$work/other.err")"
  held=1
fi

# The player's server asks for that port: it is told so and takes another.
if start_ranking_server "$binary" "$work/player" "$held" 2>"$work/player.err"; then
  pids+=("$RANKING_SERVER_PID")
  grep -q "port $held on 127.0.0.1 is taken by another program" "$work/player.err" ||
    fail "no word on the taken port: $(cat "$work/player.err")"
  [ "$RANKING_SERVER_PORT" != "$held" ] || fail "the server was given the taken port"
  ranking_port_taken "$RANKING_SERVER_PORT" || fail "the player's server does not listen on $RANKING_SERVER_PORT"
  grep -q "ranking server on 127.0.0.1:$RANKING_SERVER_PORT" "$work/player.err" ||
    fail "the port in use is not shown: $(cat "$work/player.err")"
else
  fail "the server did not move to a free port: $(cat "$work/player.err")"
fi

# A server that cannot start (its database is a folder): a clear stop, no port.
if start_ranking_server "$binary" "$work/broken" 0 2>"$work/broken.err"; then
  pids+=("$RANKING_SERVER_PID")
  fail "a server without a usable database was taken as started"
else
  grep -q "the ranking server did not start" "$work/broken.err" || fail "no clear message: $(cat "$work/broken.err")"
fi

[ "$failures" -eq 0 ] && echo "ranking server start: all cases passed"
exit "$failures"
