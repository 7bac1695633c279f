#!/usr/bin/env bash
# The browser tests: builds the site (scripts/web.sh --build-only), installs the pinned
# playwright-core into tests/web/node_modules, and plays the page in Debian's headless
# Chromium against the real ranking server on a free loopback port.
# QUARVO_WEB_SHOTS=DIR keeps the screenshots the tests take.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web.sh --build-only
(cd tests/web && npm ci --no-audit --no-fund --prefer-offline --loglevel=error)
# One file, one browser at a time: the tests share the machine with other builds.
node --test --test-concurrency=1 tests/web/
