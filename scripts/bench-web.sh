#!/usr/bin/env bash
# The web page's benchmark: builds the site, then measures it in headless Chromium
# (bench/web/page_bench.js): download sizes, load to first frame, the busiest game
# frame and peak memory. QUARVO_BENCH_LOADS=N page loads for the load figure (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web.sh --build-only >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --prefer-offline --loglevel=error)
node bench/web/page_bench.js
