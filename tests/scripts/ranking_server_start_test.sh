#!/usr/bin/env bash
# How scripts/play.sh and scripts/web.sh start the local ranking server: on the port asked
# for when it is free, on a free port (and saying so) when another program holds it, a
# clear stop when the server cannot start, and web.sh's server on all interfaces with
# files of its own beside play's, both running at once.
# Usage: ranking_server_start_test.sh SERVER_BINARY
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

# web.sh's server: every interface, its own database and log in play's folder, the page
# served, while play's server still runs there.
mkdir -p "$work/player/site"
echo "<!doctype html>page" >"$work/player/site/index.html"
if RANKING_SERVER_ADDRESS=0.0.0.0 RANKING_SERVER_FILES=web-ranking RANKING_SERVER_CALLER=web.sh \
   start_ranking_server "$binary" "$work/player" "$held" --web-root "$work/player/site" 2>"$work/web.err"; then
  pids+=("$RANKING_SERVER_PID")
  grep -q "web.sh: port $held on 127.0.0.1 is taken by another program" "$work/web.err" ||
    fail "web.sh is not told of the taken port: $(cat "$work/web.err")"
  grep -q "ranking server on 0.0.0.0:$RANKING_SERVER_PORT" "$work/web.err" ||
    fail "web.sh's server does not listen on every interface: $(cat "$work/web.err")"
  [ -f "$work/player/web-ranking.sqlite" ] || fail "web.sh's server has no database of its own"
  [ -f "$work/player/web-ranking-server.log" ] || fail "web.sh's server has no log of its own"
  page="$(exec 3<>"/dev/tcp/127.0.0.1/$RANKING_SERVER_PORT" &&
          printf 'GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n' >&3 && cat <&3)"
  [[ "$page" == *"<!doctype html>page"* ]] || fail "web.sh's server does not serve the page: $page"
  [ "${#pids[@]}" -ge 2 ] && kill -0 "${pids[1]}" 2>/dev/null || fail "play's server stopped beside web.sh's"
else
  fail "web.sh's server did not start: $(cat "$work/web.err")"
fi

[ "$failures" -eq 0 ] && echo "ranking server start: all cases passed"
exit "$failures"
