#!/usr/bin/env bash
# The web page's benchmark: builds the site, then measures it in headless Chromium
# (bench/web/page_bench.js): download sizes, load to first frame, the busiest game
# frame and peak memory; then the CPU the page costs at rest, in play and hidden, with a
# minimal SDL page as the floor (bench/web/idle_bench.js). QUARVO_BENCH_LOADS=N page loads
# for the load figure (default 5); QUARVO_BENCH_IDLE_SECONDS the CPU window (default 20).
# Then the page over an emulated slow phone link (bench/web/network_bench.js: bytes on
# the wire, first frame of a first visit, a revisit and an offline start) and a
# Lighthouse 11 audit (bench/web/lighthouse_bench.js; npm's lighthouse is installed into
# bench/web/lighthouse/node_modules).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web.sh --build-only >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --prefer-offline --loglevel=error)
(cd bench/web/lighthouse && npm ci --no-audit --no-fund --prefer-offline --loglevel=error)
node bench/web/page_bench.js
# The idle figures, beside those of a minimal SDL page built with the same emscripten.
bench/web/floor/build.sh "$(scripts/install-web-deps.sh | tail -n1)" build-web/floor
node bench/web/idle_bench.js
node bench/web/network_bench.js
node bench/web/lighthouse_bench.js
