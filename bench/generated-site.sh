#!/usr/bin/env bash
# generated-site.sh - bxpack on a generated site of 10,000 pages against
# `cp -r` of the same tree and against Parcel's build of the same pages.
#
#   bench/generated-site.sh [BXPACK]    default: out/release/tools/bxpack/bxpack
#
# Each page links ten others (page i links page i+1 among them, so the index
# reaches them all), uses three shared stylesheets (one @imports a fourth;
# they use two shared images) and has an image of its own: 10,000 images.
# The script checks that the stage holds every file of the site, then prints
# the best of 3 wall times of bxpack and cp -r, Parcel's time for one build
# (`parcel build --no-optimize` of the index, which follows the links too)
# and the ratios; then the best of 3 times of packing the same package again,
# with nothing changed and with one page changed, and their ratios to the
# first run.
#
# Parcel 2.16.4 is installed once into BENCH_PARCEL_DIR (default
# out/bench-parcel/, kept between runs); without npm, or when the install
# fails, Parcel is skipped. Its bundler walks the page graph recursively,
# which overflows node's stack past about 900 linked pages, so it runs with
# a larger stack (and worker processes, which accept that option).
# PARCEL_TIMEOUT (seconds, default 600) cuts its build off: its time grows
# about with the square of the page count (5 s for 300 pages, 42 s for 1,000
# here). BENCH_PAGES makes a site of another size, BENCH_RUNS another number
# of runs; BENCH_NO_PARCEL=1 skips Parcel.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bxpack=${1:-$root/out/release/tools/bxpack/bxpack}
pages=${BENCH_PAGES:-10000}
runs=${BENCH_RUNS:-3}
parcel_dir=${BENCH_PARCEL_DIR:-$root/out/bench-parcel}
parcel_timeout=${PARCEL_TIMEOUT:-600}

if [ ! -x "$bxpack" ]; then
  echo "generated-site: no bxpack binary at $bxpack (build it, or pass its path)" >&2
  exit 1
fi
bxpack=$(cd "$(dirname "$bxpack")" && pwd)/$(basename "$bxpack")

work=$(mktemp -d "${TMPDIR:-/tmp}/bx-site.XXXXXX")
parcel_pid=""
# An interrupted run takes Parcel down with it (timeout passes the signal on
# to Parcel's workers).
cleanup() {
  if [ -n "$parcel_pid" ]; then
    kill "$parcel_pid" 2>/dev/null || true
    wait "$parcel_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

. "$root/bench/race.sh"

# The site: pages/dNNN/pNNNNN.html (100 to a directory), their images
# img/dNNN/iNNNNN.png, css/ and img/shared/. Deterministic.
python3 - "$work/site" "$pages" <<'EOF'
import os
import random
import sys

site, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20240601)
words = ("archive bundle cache document element fragment graph header index journal kernel layout manifest "
         "network offset package query record stage table update version window").split()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def image(size):
    return b"\x89PNG\r\n\x1a\n" + rng.randbytes(size)


def page(i):
    return "pages/d%03d/p%05d.html" % (i // 100, i)


def sentence(n):
    return " ".join(rng.choice(words) for _ in range(n)).capitalize() + "."


write(os.path.join(site, "css/base.css"),
      '@import "fonts.css";\nbody { background: url("../img/shared/paper.png"); margin: 0 auto; max-width: 50em; }\n'
      "h1, h2 { font-family: Heading, serif; }\n" + "".join(
          ".c%d { padding: %dpx; color: #%06x; }\n" % (k, k, rng.randrange(1 << 24)) for k in range(40)))
write(os.path.join(site, "css/fonts.css"), "@font-face { font-family: Heading; src: local(Georgia); }\n")
write(os.path.join(site, "css/layout.css"),
      "nav { float: left; width: 12em; }\nheader { background: url(../img/shared/logo.png) no-repeat; }\n"
      + "".join(".col%d { width: %d%%; }\n" % (k, k * 5) for k in range(20)))
write(os.path.join(site, "css/print.css"), "@media print { nav { display: none; } }\n")
write(os.path.join(site, "img/shared/logo.png"), image(3000))
write(os.path.join(site, "img/shared/paper.png"), image(6000))

for i in range(count):
    links = [(i + 1) % count] + [rng.randrange(count) for _ in range(9)]
    nav = "".join('      <li><a href="../../%s">Page %d</a></li>\n' % (page(j), j) for j in links)
    text = "".join('    <p class="c%d">%s</p>\n' % (rng.randrange(40), " ".join(sentence(12) for _ in range(5)))
                   for _ in range(8))
    write(os.path.join(site, page(i)), """<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title>Page %(i)d</title>
  <link rel="stylesheet" href="../../css/base.css">
  <link rel="stylesheet" href="../../css/layout.css">
  <link rel="stylesheet" href="../../css/print.css" media="print">
</head>
<body>
  <header><img src="../../img/shared/logo.png" alt="logo"><h1>Page %(i)d</h1></header>
  <nav>
    <ul>
%(nav)s    </ul>
  </nav>
  <main>
    <h2>%(title)s</h2>
    <figure><img src="../../img/d%(dir)03d/i%(i)05d.png" alt="figure %(i)d" width="320" height="200"></figure>
%(text)s  </main>
  <footer><a href="../../index.html">Contents</a></footer>
</body>
</html>
""" % {"i": i, "dir": i // 100, "nav": nav, "title": sentence(4), "text": text})
    write(os.path.join(site, "img/d%03d/i%05d.png" % (i // 100, i)), image(rng.randrange(1000, 5000)))

write(os.path.join(site, "index.html"),
      '<!DOCTYPE html>\n<html lang="en">\n<head><meta charset="utf-8"><title>Contents</title>\n'
      '<link rel="stylesheet" href="css/base.css"></head>\n<body>\n<ul>\n'
      + "".join('<li><a href="%s">Page %d</a></li>\n' % (page(j), j) for j in range(min(10, count)))
      + "</ul>\n</body>\n</html>\n")
EOF

files=$(find "$work/site" -type f | wc -l)
bytes=$(du -sb "$work/site" | cut -f1)
echo "generated site: $pages pages, $files files, $((bytes / 1024)) KiB"

race generated-site "$work/site" "$work/site/index.html"

# Every file of the site is reachable and its name is unique, so the flat
# stage holds them all.
packaged=$(find "$work/pkg/stage" -type f | wc -l)
if [ "$packaged" -ne "$files" ]; then
  echo "generated-site: the stage holds $packaged files, the site $files" >&2
  exit 1
fi
echo "stage: all $files files"

repack generated-site "$work/site/pages/d050/p05000.html"
print_race

# Parcel, installed the only way its 2.16.4 release builds here: a
# package.json without "main" that pins @lezer/lr.
parcel=$parcel_dir/node_modules/parcel/lib/bin.js
if [ -n "${BENCH_NO_PARCEL:-}" ]; then
  echo "parcel: skipped (BENCH_NO_PARCEL)"
  exit 0
fi
if [ ! -f "$parcel" ]; then
  if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
    echo "parcel: skipped (no npm or node)"
    exit 0
  fi
  mkdir -p "$parcel_dir"
  cat >"$parcel_dir/package.json" <<'EOF'
{
  "name": "bench-parcel",
  "private": true,
  "overrides": { "@lezer/lr": "1.4.2" }
}
EOF
  if ! (cd "$parcel_dir" && npm install --no-audit --no-fund parcel@2.16.4) >"$work/npm.log" 2>&1 \
    || [ ! -f "$parcel" ]; then
    echo "parcel: skipped (npm install parcel@2.16.4 failed:"
    tail -5 "$work/npm.log"
    echo ")"
    exit 0
  fi
fi

# Parcel takes the current directory for the project's root. node's stack
# (in KiB) stays inside the process's own.
cd "$work"
ulimit -s unlimited 2>/dev/null || ulimit -s "$(ulimit -H -s)" 2>/dev/null || true
stack_limit=$(ulimit -s)
node_stack=60000
if [ "$stack_limit" != unlimited ] && [ $((stack_limit - 2048)) -lt "$node_stack" ]; then
  node_stack=$((stack_limit > 4096 ? stack_limit - 2048 : 984))
fi
start=$(date +%s%N)
PARCEL_WORKER_BACKEND=process timeout "$parcel_timeout" node --stack-size="$node_stack" "$parcel" \
  build site/index.html --dist-dir parcel-dist --cache-dir parcel-cache --no-optimize --no-source-maps \
  --log-level error >parcel.log 2>&1 &
parcel_pid=$!
status=0
wait "$parcel_pid" || status=$?
parcel_pid=""
end=$(date +%s%N)
printf -v t '%d.%09d' $(((end - start) / 1000000000)) $(((end - start) % 1000000000))
if [ "$status" -eq 124 ]; then
  echo "parcel build: cut off after ${parcel_timeout} s (PARCEL_TIMEOUT)"
  echo "parcel / bxpack: > $(ratio "$parcel_timeout" "$best_pack")"
  echo "bxpack / parcel: < $(awk -v a="$best_pack" -v b="$parcel_timeout" 'BEGIN { printf "%.4f", a / b }')"
elif [ "$status" -ne 0 ]; then
  echo "parcel build: failed (exit $status) after $(printf '%.1f' "$t") s:"
  tail -10 "$work/parcel.log"
else
  printf 'parcel build %8.3f s  (one run, cold cache, --no-optimize; %d files written)\n' "$t" \
    "$(find parcel-dist -type f | wc -l)"
  echo "parcel / bxpack: $(ratio "$t" "$best_pack")"
  echo "bxpack / parcel: $(awk -v a="$best_pack" -v b="$t" 'BEGIN { printf "%.4f", a / b }')"
fi
