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

python3 - "$results"/*.json <<'PY'
import json, sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
SHOWN = ("p50_ms", "p99_ms", "max_ms")

def ms(value):
    return f"{value:.3f} ms" if value >= 0.01 else f"{value * 1000:.2f} us"

rows = []
for path in sys.argv[1:]:
    with open(path) as f:
        report = json.load(f)
    for b in report.get("benchmarks", []):
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            if b.get("error_occurred"):
                rows.append((b["name"], "-", "-", "error: " + b.get("error_message", "")))
            continue
        per_op = b["real_time"] * UNIT_MS.get(b.get("time_unit", "ns"), 1e-6)
        if "p50_ms" in b:
            median, p99 = ms(b["p50_ms"]), ms(b["p99_ms"])
        else:
            median, p99 = ms(per_op), "-"
        notes = [b["label"]] if b.get("label") else []
        if "p50_ms" in b:
            notes.append("mean " + ms(per_op))
        if "max_ms" in b:
            notes.append("max " + ms(b["max_ms"]))
        for key, value in b.items():
            if key in SHOWN or not isinstance(value, (int, float)) or key in ("free_p99_ms", "free_max_ms", "request_p99_ms", "request_max_ms"):
                continue
            if key.endswith("_pct"):
                notes.append(f"{key.replace('_budget_pct', '')} {value:.1f}% of 16.7 ms")
            elif key == "free_p50_ms":
                notes.append("free " + ms(value))
            elif key == "request_p50_ms":
                notes.append("from the close request " + ms(value))
            elif key == "rss_ratio":
                notes.append(f"peak RSS {value:.2f} x the bare window")
            elif key in ("game_rss_MB", "bare_rss_MB"):
                notes.append(f"{key.split('_')[0]} peak RSS {value:.1f} MB")
            elif key in ("maxrss_MB",):
                notes.append(f"peak RSS {value:.1f} MB")
            elif key == "server_rss_MB":
                notes.append(f"RSS at end {value:.1f} MB")
            elif key == "startup_s":
                notes.append(f"start-up {value:.2f} s")
            elif key == "fill_s":
                notes.append(f"filled in {value:.1f} s")
            elif key == "flood_KiB_per_connection":
                notes.append(f"{value:.1f} KiB per flooding connection")
            elif key in ("before_rss_MB", "crowd_rss_MB", "after_rss_MB"):
                notes.append(f"RSS {key.split('_')[0]} {value:.1f} MB")
            elif key == "idle_open":
                notes.append(f"{value:.0f} idle + 64 slow open")
            elif key in ("requests_per_s",):
                notes.append(f"{value:.0f} req/s")
            elif key == "floor_per_s":
                notes.append(f"floor {value:.0f}/s")
            elif key == "of_floor":
                notes.append(f"{value:.2f} of the floor")
            elif key == "sync_ms":
                notes.append(f"one sync {value:.3f} ms")
            elif key.startswith("batch_") and key.endswith("_per_s"):
                notes.append(f"{key[6:-6].replace('_', ' ')} in one transaction {value:.0f}/s")
            elif key == "frames_p50":
                notes.append(f"{value:.0f} frames to the reply (median)")
            elif key == "frames_max":
                notes.append(f"at most {value:.0f}")
            elif key == "nginx_requests_per_s":
                notes.append(f"nginx {value:.0f} req/s")
            elif key in ("nginx_p50_ms", "nginx_p99_ms"):
                notes.append(f"nginx {key.split('_')[1]} " + ms(value))
            elif key == "rate_ratio":
                notes.append(f"rate {value:.2f} of nginx")
            elif key == "p99_ratio":
                notes.append(f"p99 {value:.2f} x nginx's")
            elif key == "tail_ratio":
                notes.append(f"p99/p50 {value:.1f}")
            elif key.endswith("_tail_ratio"):
                notes.append(f"{key[:-len('_tail_ratio')]} p99/p50 {value:.1f}")
            elif key.endswith("_p50_ms") or key.endswith("_p99_ms"):
                notes.append(f"{key[:-3].replace('_p', ' p')} " + ms(value))
            elif key == "failed" and value:
                notes.append(f"{value:.0f} failed")
            elif key == "game_over":
                notes.append("game over reached" if value else "game not over")
            elif key == "final_score":
                notes.append(f"final score {value:.0f}")
        name = "/".join(part for part in b["name"].split("/")
                        if part not in ("manual_time", "real_time") and not part.startswith("iterations:"))
        rows.append((name, median, p99, "; ".join(notes)))

header = ("benchmark", "median", "p99", "notes")
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(3)]
line = lambda r: "  ".join(str(r[i]).ljust(widths[i]) for i in range(3)) + "  " + r[3]
print(line(header))
print("  ".join("-" * w for w in widths) + "  " + "-" * 5)
for r in rows:
    print(line(r))
PY
exit $status
