#!/usr/bin/env bash
# Builds the game and its benchmarks, runs every bench/*.cpp program and prints one
# table of the figures: scripts/bench.sh [BUILD_DIR] [extra benchmark args...]
# BUILD_DIR defaults to "build"; QUARVO_JOBS limits parallel compiles (see build.sh).
# The raw Google Benchmark results are kept as BUILD_DIR/bench-results/NAME.json.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true

# Tools only the benchmarks use: the window benchmark runs the game on a virtual display
# and types on it; nginx is the floor the ranking server is measured against, wrk the
# load client of both (bench/server_floor_bench.cpp).
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v wrk >/dev/null || missing+=(wrk)
[ -x /usr/sbin/nginx ] || command -v nginx >/dev/null || missing+=(nginx-light)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=(); [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi

scripts/build.sh "$dir"

results="$dir/bench-results"
mkdir -p "$results"
status=0
for source in bench/*.cpp; do
  name=$(basename "$source" .cpp)
  binary="$dir/bench/$name"
  if [ ! -x "$binary" ]; then
    echo "bench.sh: $binary was not built" >&2
    status=1
    continue
  fi
  echo "running $name ..." >&2
  if ! "$binary" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" \
      >"$results/$name.log" 2>&1; then
    echo "bench.sh: $name failed; the end of $results/$name.log:" >&2
    tail -n 20 "$results/$name.log" >&2
    status=1
  fi
done

python3 scripts/lib/bench_table.py "$results"/*.json
exit $status
