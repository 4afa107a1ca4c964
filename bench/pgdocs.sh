#!/usr/bin/env bash
# pgdocs.sh - bxpack on the PostgreSQL documentation (1,173 pages) against
# `cp -r` of the same tree, in the same run, page cache warm.
#
#   bench/pgdocs.sh [BXPACK]      default: out/release/tools/bxpack/bxpack
#
# Works on a temporary copy of the documentation, packs its index.html, checks
# that the stage holds every file of the copy (all of them are reachable from
# the index) and that `bxpack verify` passes where the binary has it, then
# prints the best of 3 wall times of both and their ratio; then the best of 3
# times of packing the same package again, with nothing changed and with one
# page changed, and their ratios to the first run. PGDOCS names
# another documentation directory; BENCH_RUNS another number of runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bxpack=${1:-$root/out/release/tools/bxpack/bxpack}
docs=${PGDOCS:-/usr/share/doc/postgresql-doc-15/html}
runs=${BENCH_RUNS:-3}

if [ ! -x "$bxpack" ]; then
  echo "pgdocs: no bxpack binary at $bxpack (build it, or pass its path)" >&2
  exit 1
fi
bxpack=$(cd "$(dirname "$bxpack")" && pwd)/$(basename "$bxpack")
if [ ! -f "$docs/index.html" ]; then
  echo "pgdocs: skipped: $docs/index.html is not there (apt-get install postgresql-doc-15)"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bx-pgdocs.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$root/bench/race.sh"

cp -r "$docs" "$work/src"
files=$(find "$work/src" -type f | wc -l)
bytes=$(du -sb "$work/src" | cut -f1)
echo "PostgreSQL documentation: $files files, $((bytes / 1024)) KiB"

race pgdocs "$work/src" "$work/src/index.html"

# Every file of the copy is reachable from the index, so the stage holds
# them all, under the same names.
(cd "$work/src" && find . -type f | sort) >"$work/expected"
(cd "$work/pkg/stage" && find . -type f | sort) >"$work/packaged"
if ! cmp -s "$work/expected" "$work/packaged"; then
  echo "pgdocs: the stage does not hold the files of the documentation:" >&2
  diff "$work/expected" "$work/packaged" | head -20 >&2
  exit 1
fi
echo "stage: all $files files"

if "$bxpack" --help 2>/dev/null | grep -qE '^ +verify( |$)'; then
  if ! "$bxpack" verify "$work/pkg" >"$work/verify.out" 2>&1; then
    echo "pgdocs: bxpack verify failed:" >&2
    tail -20 "$work/verify.out" >&2
    exit 1
  fi
  echo "bxpack verify: passed"
else
  echo "bxpack verify: skipped (this bxpack has no verify command)"
fi

repack pgdocs "$work/src/sql-select.html"
print_race
