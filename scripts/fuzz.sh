#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one.
#   scripts/fuzz.sh          a short run of every target (part of the test command)
#   scripts/fuzz.sh 600      ten minutes per target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
# libFuzzer needs clang; the compiler is chosen when the folder is first configured.
CC=clang CXX=clang++ QUARVO_TARGETS="fuzz_targets quarvo_resources" \
  scripts/build.sh build-fuzz -DQUARVO_FUZZ=ON -DQUARVO_TESTS=OFF -DQUARVO_BENCH=OFF
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/leak-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
for target in build-fuzz/fuzz/fuzz_*; do
  name="${target##*/fuzz_}"
  corpus="fuzz/corpus/$name"
  work="build-fuzz/corpus-$name"
  mkdir -p "$work"
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
       -artifact_prefix="build-fuzz/crash-$name-" "$work" "$corpus" >"build-fuzz/$name.log" 2>&1; then
    echo "fuzz target $name found a problem:"; tail -40 "build-fuzz/$name.log"; failed=1
  else
    tail -1 "build-fuzz/$name.log"
  fi
done
exit $failed
