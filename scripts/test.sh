#!/usr/bin/env bash
# Installs what is missing, builds the game twice (optimised, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds, then builds the web page
# and plays it in headless Chromium (between the two).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs="$(nproc)"

scripts/build.sh build
scripts/build.sh build-asan -DQUARVO_SANITIZE=ON -DQUARVO_BENCH=OFF

# Leaks fail a test like any other fault; the file names the few that live inside
# libraries we do not build, each with whose it is.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/leak-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy

ctest --test-dir build --output-on-failure -j "$jobs"
# The game in a browser: the web build and its tests in headless Chromium.
scripts/test-web.sh
# A short run of every fuzz target; before the last ctest, so its summary ends the output.
scripts/fuzz.sh 10
ctest --test-dir build-asan --output-on-failure -j "$jobs"
