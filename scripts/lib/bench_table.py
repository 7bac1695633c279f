"""Prints one table of the benchmark programs' figures (their Google Benchmark JSON
files): a row per benchmark with its median, its p99 and its counters in words.

    python3 scripts/lib/bench_table.py RESULTS/*.json
"""
import json
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
# Shown in their own columns, or only beside their median.
NOT_NOTES = ("p50_ms", "p99_ms", "max_ms", "free_p99_ms", "free_max_ms", "request_p99_ms", "request_max_ms")


def ms(value):
    return f"{value:.3f} ms" if value >= 0.01 else f"{value * 1000:.2f} us"


def first(key):
    return key.split("_")[0]


# How a counter reads in the notes: (does this rule take the key, the words for it).
# The first rule that takes a key wins; a counter no rule takes is left out.
NOTE_RULES = [
    (lambda k: k.endswith("_pct"), lambda k, v: f"{k.replace('_budget_pct', '')} {v:.1f}% of 16.7 ms"),
    (lambda k: k == "free_p50_ms", lambda k, v: "free " + ms(v)),
    (lambda k: k == "request_p50_ms", lambda k, v: "from the close request " + ms(v)),
    (lambda k: k == "rss_ratio", lambda k, v: f"peak RSS {v:.2f} x the bare window"),
    (lambda k: k in ("game_rss_MB", "bare_rss_MB"), lambda k, v: f"{first(k)} peak RSS {v:.1f} MB"),
    (lambda k: k == "maxrss_MB", lambda k, v: f"peak RSS {v:.1f} MB"),
    (lambda k: k == "server_rss_MB", lambda k, v: f"RSS at end {v:.1f} MB"),
    (lambda k: k == "startup_s", lambda k, v: f"start-up {v:.2f} s"),
    (lambda k: k == "fill_s", lambda k, v: f"filled in {v:.1f} s"),
    (lambda k: k == "flood_KiB_per_connection", lambda k, v: f"{v:.1f} KiB per flooding connection"),
    (lambda k: k in ("before_rss_MB", "crowd_rss_MB", "after_rss_MB"), lambda k, v: f"RSS {first(k)} {v:.1f} MB"),
    (lambda k: k == "idle_open", lambda k, v: f"{v:.0f} idle + 64 slow open"),
    (lambda k: k == "requests_per_s", lambda k, v: f"{v:.0f} req/s"),
    (lambda k: k == "floor_per_s", lambda k, v: f"floor {v:.0f}/s"),
    (lambda k: k == "of_floor", lambda k, v: f"{v:.2f} of the floor"),
    (lambda k: k == "sync_ms", lambda k, v: f"one sync {v:.3f} ms"),
    (lambda k: k.startswith("batch_") and k.endswith("_per_s"),
     lambda k, v: f"{k[6:-6].replace('_', ' ')} in one transaction {v:.0f}/s"),
    (lambda k: k == "frames_p50", lambda k, v: f"{v:.0f} frames to the reply (median)"),
    (lambda k: k == "frames_max", lambda k, v: f"at most {v:.0f}"),
    (lambda k: k == "nginx_requests_per_s", lambda k, v: f"nginx {v:.0f} req/s"),
    (lambda k: k in ("nginx_p50_ms", "nginx_p99_ms"), lambda k, v: f"nginx {k.split('_')[1]} " + ms(v)),
    (lambda k: k == "rate_ratio", lambda k, v: f"rate {v:.2f} of nginx"),
    (lambda k: k == "p99_ratio", lambda k, v: f"p99 {v:.2f} x nginx's"),
    (lambda k: k == "tail_ratio", lambda k, v: f"p99/p50 {v:.1f}"),
    (lambda k: k.endswith("_tail_ratio"), lambda k, v: f"{k[:-len('_tail_ratio')]} p99/p50 {v:.1f}"),
    (lambda k: k.endswith("_p50_ms") or k.endswith("_p99_ms"), lambda k, v: f"{k[:-3].replace('_p', ' p')} " + ms(v)),
    (lambda k: k == "failed", lambda k, v: f"{v:.0f} failed" if v else None),
    (lambda k: k == "game_over", lambda k, v: "game over reached" if v else "game not over"),
    (lambda k: k == "final_score", lambda k, v: f"final score {v:.0f}"),
]


def note(key, value):
    for takes, words in NOTE_RULES:
        if takes(key):
            return words(key, value)
    return None


def row(b):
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
        if key in NOT_NOTES or not isinstance(value, (int, float)):
            continue
        words = note(key, value)
        if words:
            notes.append(words)
    name = "/".join(part for part in b["name"].split("/")
                    if part not in ("manual_time", "real_time") and not part.startswith("iterations:"))
    return (name, median, p99, "; ".join(notes))


def main(paths):
    rows = []
    for path in paths:
        with open(path) as f:
            report = json.load(f)
        for b in report.get("benchmarks", []):
            if b.get("error_occurred"):
                rows.append((b["name"], "-", "-", "error: " + b.get("error_message", "")))
            elif b.get("run_type") != "aggregate":
                rows.append(row(b))
    header = ("benchmark", "median", "p99", "notes")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(3)]
    line = lambda r: "  ".join(str(r[i]).ljust(widths[i]) for i in range(3)) + "  " + r[3]
    print(line(header))
    print("  ".join("-" * w for w in widths) + "  " + "-" * 5)
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main(sys.argv[1:])
