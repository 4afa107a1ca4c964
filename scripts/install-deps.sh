#!/usr/bin/env bash
# install-deps.sh - installs what building, testing and packaging need, when
# run as root on Debian (apt-get), and the browser test's node packages.
# Elsewhere it installs nothing: the packages below are what to install.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ clang libclang-rt-dev binutils pkg-config
          googletest libgtest-dev libgmock-dev libbenchmark-dev libc-dev-bin
          libgumbo-dev libcli11-dev doxygen chromium nodejs)
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${packages[@]}"
fi

# The browser test's driver and PNG decoder, from the npm registry (it drives
# Debian's chromium; nothing downloads a browser).
if command -v npm >/dev/null; then
  npm ci --prefix tests/browser --no-audit --no-fund
fi
