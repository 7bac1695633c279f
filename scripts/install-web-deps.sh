#!/usr/bin/env bash
# Installs what the web build and its browser tests need, and builds SDL2, SDL2_image,
# SDL2_ttf (with freetype) and SDL2_mixer for WebAssembly from Debian's own source packages.
#
# emscripten's SDL ports fetch their sources from the network at build time, so the
# libraries come from `apt-get source` of the very versions whose headers the desktop build
# uses. They are built once into a cache folder outside any build tree, named after the
# emscripten and package versions, and reused by every later build:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/quarvo/wasm-<key>/prefix
# Prints that prefix as its last line of output (everything else goes to stderr).
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "install-web-deps: $*" >&2; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# apt takes a lock; another apt on the machine makes us wait instead of failing.
apt_get() {
  local attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    if $SUDO apt-get -o DPkg::Lock::Timeout=120 "$@"; then return 0; fi
    say "apt-get $1 failed (attempt $attempt), retrying in 10 s"
    sleep 10
  done
  return 1
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# --- Debian packages -------------------------------------------------------------------
packages=(emscripten chromium brotli dpkg-dev libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
          libsdl2-mixer-dev libfreetype-dev)
# node and npm may come from elsewhere than Debian; only a missing command asks for them.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  apt_get update -qq >&2
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# emscripten's tools run under node and need Debian's node modules (acorn, ...).
export NODE_PATH=/usr/share/nodejs

# --- the cache key -------------------------------------------------------------------------
# Bump when the build options below change, so an old cache is not taken for a new one.
recipe=1
sources=(libsdl2:libsdl2-dev freetype:libfreetype-dev libsdl2-image:libsdl2-image-dev
         libsdl2-ttf:libsdl2-ttf-dev libsdl2-mixer:libsdl2-mixer-dev)
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
emscripten_version="$(dpkg-query -W -f='${Version}' emscripten)"
key="r${recipe}-em${emscripten_version}"
for entry in "${sources[@]}"; do key+="-$(source_version "${entry#*:}")"; done
key="$(echo "$key" | tr -c 'A-Za-z0-9.+_\n-' '_')"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quarvo/wasm-$key"
prefix="$cache/prefix"
mkdir -p "$cache"

# Two builds at once (the play script and the tests) share one cache: the second waits.
exec 9>"$cache/.lock"
flock 9
if [ -f "$cache/complete" ]; then
  echo "$prefix"
  exit 0
fi

# --- the source packages -------------------------------------------------------------------
# apt-get source needs a deb-src entry for the suite the binaries come from.
add_source_entry() {
  local list=/etc/apt/sources.list.d/quarvo-deb-src.sources
  if [ -f "$list" ] || grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ ||
     grep -qs '^deb-src ' /etc/apt/sources.list; then
    return 1
  fi
  local entries=""
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # Each deb822 paragraph of type deb gets a deb-src twin with the same URIs and key.
    entries+="$(awk 'BEGIN { RS=""; ORS="\n\n" } /(^|\n)Types:[ \t]*deb([ \t]|\n|$)/ {
                 sub(/Types:[ \t]*deb/, "Types: deb-src"); print }' "$file")"$'\n'
  done
  if [ -f /etc/apt/sources.list ]; then
    local classic
    classic="$(sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list)"
    if [ -n "$classic" ]; then
      echo "$classic" | $SUDO tee /etc/apt/sources.list.d/quarvo-deb-src.list >/dev/null
    fi
  fi
  if [ -n "${entries//[$'\n']/}" ]; then
    printf '%s' "$entries" | $SUDO tee "$list" >/dev/null
  fi
  return 0
}

work="$cache/src"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
fetch_sources() {
  local entry package version
  for entry in "${sources[@]}"; do
    package="${entry%%:*}"
    version="$(source_version "${entry#*:}")"
    (cd "$work" && apt-get source -qq "$package=$version" >&2) ||
      (cd "$work" && apt-get source -qq "$package" >&2) || return 1
  done
}
if add_source_entry; then
  say "added a deb-src entry for the installed suites"
  apt_get update -qq >&2
fi
if ! fetch_sources; then
  say "apt-get source failed; refreshing the package lists once"
  apt_get update -qq >&2
  fetch_sources
fi

# --- building for wasm ---------------------------------------------------------------------
jobs="${QUARVO_JOBS:-$(nproc)}"
source_dir() { find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | sort | head -n1; }
build_one() {
  local name=$1; shift
  local dir
  dir="$(source_dir "$name")"
  [ -n "$dir" ] || { say "no source folder for $name"; return 1; }
  say "building $(basename "$dir") for wasm"
  emcmake cmake -S "$dir" -B "$dir/build-wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" "$@" >&2
  cmake --build "$dir/build-wasm" -j"$jobs" >&2
  cmake --install "$dir/build-wasm" >&2
}

build_one libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF
build_one freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build_one libsdl2-image -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_SVG=OFF \
  -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF
build_one libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
build_one libsdl2-mixer -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON \
  -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_VENDORED=OFF \
  -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF

rm -rf "$work"
touch "$cache/complete"
say "wasm libraries ready in $prefix"
echo "$prefix"
