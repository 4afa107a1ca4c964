#!/usr/bin/env bash
# pack-example.sh - the README's first command: installs what is missing,
# builds bxpack, and packages the bundled example site into out/site-pkg.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${BX_OUT:-$root/out}

mkdir -p "$out"
bash "$root/scripts/install-deps.sh" --pack-only > "$out/install-deps.log" 2>&1 || {
  cat "$out/install-deps.log"; exit 1; }
cmake -S "$root" -B "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$out/release" -j "${BX_JOBS:-$(nproc)}" --target bxpack > /dev/null
rm -rf "$out/site-pkg"
cd "$root"
"$out/release/tools/bxpack/bxpack" pack "${out#$root/}/site-pkg" examples/site/index.html
