# Starts the local ranking server for scripts/play.sh; sourced, not run.
#
# start_ranking_server SERVER_BINARY DATA_DIR WANTED_PORT
#   starts the server on 127.0.0.1 with verified scores, its database, ticket secret
#   and log in DATA_DIR. When another
#   program already holds WANTED_PORT it says so and lets the server take a free port.
#   The admin listener takes a free loopback port (another server, e.g. scripts/web.sh's,
#   may hold the usual one). Waits until the server listens; then sets
#   RANKING_SERVER_PID, RANKING_SERVER_PORT and RANKING_ADMIN_PORT and returns 0. When
#   the server does not start, it shows the end of the server's log and returns 1.

# True when something accepts connections on this loopback port.
ranking_port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

start_ranking_server() {
  local binary=$1 data=$2 wanted=$3
  local log="$data/ranking-server.log" port=$wanted listening=""
  if ranking_port_taken "$wanted"; then
    echo "play.sh: port $wanted on 127.0.0.1 is taken by another program; the ranking server takes a free port instead" >&2
    port=0
  fi
  "$binary" --address 127.0.0.1 --port "$port" --database "$data/ranking.sqlite" --verified-scores \
    --admin-address 127.0.0.1:0 >"$log" 2>&1 &
  RANKING_SERVER_PID=$!
  # The server writes "listening on ADDR:PORT" once it accepts connections.
  for _ in $(seq 1 100); do
    listening="$(grep -m1 -o 'listening on [0-9.]*:[0-9]*' "$log" 2>/dev/null || true)"
    [ -n "$listening" ] && break
    kill -0 "$RANKING_SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$listening" ]; then
    kill "$RANKING_SERVER_PID" 2>/dev/null || true
    echo "play.sh: the ranking server did not start; the end of its log ($log):" >&2
    tail -n 5 "$log" >&2 || true
    return 1
  fi
  RANKING_SERVER_PORT="${listening##*:}"
  local admin
  admin="$(grep -m1 -o 'admin listener on [0-9.]*:[0-9]*' "$log" 2>/dev/null || true)"
  RANKING_ADMIN_PORT="${admin##*:}"
  echo "play.sh: ranking server on 127.0.0.1:$RANKING_SERVER_PORT (log: $log)" >&2
  [ -z "$RANKING_ADMIN_PORT" ] ||
    echo "play.sh: its admin listener on 127.0.0.1:$RANKING_ADMIN_PORT ($binary admin --admin-address 127.0.0.1:$RANKING_ADMIN_PORT health)" >&2
}
