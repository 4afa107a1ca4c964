#!/usr/bin/env bash
# install-deps.sh - installs what building, testing and packaging need, when
# run as root on Debian (apt-get), and the browser test's node packages.
# Elsewhere it installs nothing: the packages below are what to install.
#
#   install-deps.sh [--pack-only]   --pack-only: what building bxpack needs
set -euo pipefail
cd "$(dirname "$0")/.."

pack_only=false
[ "${1:-}" = --pack-only ] && pack_only=true

packages=(cmake make g++ pkg-config libc-dev-bin libcli11-dev nlohmann-json3-dev libarchive-dev)
if ! $pack_only; then
  # gumbo: the HTML parser the tests and fuzz targets hold the HTML scan against.
  packages+=(libgumbo-dev clang libclang-rt-dev binutils googletest libgtest-dev libgmock-dev
             libbenchmark-dev doxygen chromium nodejs dpkg-dev file)
fi
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${packages[@]}"
  # The PostgreSQL documentation: a real document set for the benchmarks and
  # the HTML scan's comparison with gumbo, which skip without it.
  if ! $pack_only; then
    apt-get install -y -q --no-install-recommends postgresql-doc-15 \
      || echo "install-deps: postgresql-doc-15 is not to be had; its benchmark and test will skip"
  fi
fi

# The browser test's driver and PNG decoder, from the npm registry (it drives
# Debian's chromium; nothing downloads a browser).
if ! $pack_only && command -v npm >/dev/null; then
  npm ci --prefix tests/browser --no-audit --no-fund
fi
