#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh DIR [extra cmake args...]
# QUARVO_JOBS sets the number of parallel compiles (default: the number of cores); no new
# compile starts while the machine's load is above the number of cores. QUARVO_TARGETS
# (space-separated) builds only those targets.
set -euo pipefail
dir=$1; shift
cores="$(nproc)"
jobs="${QUARVO_JOBS:-$cores}"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# ccache, when present, makes a second build folder (or a clean clone) cheap.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
fi
targets=()
for target in ${QUARVO_TARGETS:-}; do targets+=(--target "$target"); done
if [ -f "$dir/build.ninja" ]; then
  cmake --build "$dir" "${targets[@]}" -j"$jobs" -- -l"$cores"
else
  cmake --build "$dir" "${targets[@]}" -j"$jobs"
fi
