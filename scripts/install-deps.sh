#!/usr/bin/env bash
# Installs the missing Debian packages.
#   scripts/install-deps.sh          what building and running the game and its ranking
#                                    server need (scripts/play.sh)
#   scripts/install-deps.sh --test   that and the test toolchain: GoogleTest, Google
#                                    Benchmark, the tests' HTTP library, redis-server for
#                                    the Redis store's tests, clang for the fuzz targets,
#                                    ccache, Prometheus's text-format parser and promtool
#                                    for the metrics test, systemd-analyze for the service
#                                    unit's test, the openssl command for the TLS tests'
#                                    certificates (scripts/test.sh)
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libcurl4-openssl-dev nlohmann-json3-dev libsqlite3-dev
  libhiredis-dev libboost-dev libssl-dev libcli11-dev
  fonts-liberation lame
)
case "${1:-}" in
  --test)
    packages+=(
      git libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
      redis-server redis-tools clang libclang-rt-dev ccache python3-prometheus-client
      prometheus systemd openssl
    ) ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh [--test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
