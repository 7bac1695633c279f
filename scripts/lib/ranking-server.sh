# Starts the local ranking server for scripts/play.sh and scripts/web.sh; sourced, not run.
#
# start_ranking_server SERVER_BINARY DATA_DIR WANTED_PORT [MORE SERVER ARGUMENTS...]
#   starts the server with verified scores, its database, ticket secret and log in
#   DATA_DIR. When another program already holds WANTED_PORT it says so and lets the
#   server take a free port. The admin listener takes a free loopback port (another
#   server, e.g. scripts/web.sh's beside scripts/play.sh's, may hold the usual one).
#   Waits until the server listens; then sets RANKING_SERVER_PID, RANKING_SERVER_PORT
#   and RANKING_ADMIN_PORT and returns 0. When the server does not start, it shows the
#   end of the server's log and returns 1.
#   Set before the call, for another caller than play.sh:
#     RANKING_SERVER_ADDRESS  the address to listen on (default 127.0.0.1)
#     RANKING_SERVER_FILES    the name of the database and log files (default "ranking":
#                             ranking.sqlite, ranking-server.log)
#     RANKING_SERVER_CALLER   the name its messages start with (default play.sh)

# True when something accepts connections on this loopback port.
ranking_port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

start_ranking_server() {
  local binary=$1 data=$2 wanted=$3
  shift 3
  local address="${RANKING_SERVER_ADDRESS:-127.0.0.1}" files="${RANKING_SERVER_FILES:-ranking}"
  local caller="${RANKING_SERVER_CALLER:-play.sh}"
  local log="$data/$files-server.log" port=$wanted listening=""
  if ranking_port_taken "$wanted"; then
    echo "$caller: port $wanted on 127.0.0.1 is taken by another program; the ranking server takes a free port instead" >&2
    port=0
  fi
  "$binary" --address "$address" --port "$port" --database "$data/$files.sqlite" --verified-scores \
    --admin-address 127.0.0.1:0 "$@" >"$log" 2>&1 &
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
    echo "$caller: the ranking server did not start; the end of its log ($log):" >&2
    tail -n 5 "$log" >&2 || true
    return 1
  fi
  RANKING_SERVER_PORT="${listening##*:}"
  local admin
  admin="$(grep -m1 -o 'admin listener on [0-9.]*:[0-9]*' "$log" 2>/dev/null || true)"
  RANKING_ADMIN_PORT="${admin##*:}"
  echo "$caller: ranking server on $address:$RANKING_SERVER_PORT (log: $log)" >&2
  [ -z "$RANKING_ADMIN_PORT" ] ||
    echo "$caller: its admin listener on 127.0.0.1:$RANKING_ADMIN_PORT ($binary admin --admin-address 127.0.0.1:$RANKING_ADMIN_PORT health)" >&2
}
