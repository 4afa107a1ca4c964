# race.sh - sourced by the benchmark scripts: wall times of `cp -r` and
# `bxpack pack` of one tree, in the same run, page cache warm.
#
# The caller sets bxpack, work (a scratch directory) and runs.

# The time in nanoseconds into the variable named by $1: from the shell's
# own clock where it has one (bash 5), so that a short run is not timed with
# the start of a date command.
clock_ns() {
  if [ -n "${EPOCHREALTIME:-}" ]; then
    printf -v "$1" '%s000' "${EPOCHREALTIME/[.,]/}"
  else
    printf -v "$1" '%s' "$(date +%s%N)"
  fi
}

# Wall time of "$@" in seconds, into the variable named by $1; its exit
# status into status.
timed() {
  local into=$1
  shift
  local start end
  clock_ns start
  status=0
  "$@" || status=$?
  clock_ns end
  printf -v "$into" '%d.%09d' $(((end - start) / 1000000000)) $(((end - start) % 1000000000))
}

# The smaller of two times.
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }

# a / b to one decimal.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

# Runs bxpack pack with the arguments given, its time into t; a failure ends
# the script, naming $name.
timed_pack() {
  timed t "$bxpack" pack --quiet "$@" >/dev/null 2>"$work/pack.err"
  if [ "$status" -ne 0 ]; then
    echo "$name: bxpack pack failed (exit $status):" >&2
    tail -20 "$work/pack.err" >&2
    exit 1
  fi
}

# race NAME TREE ROOT: the best of $runs wall times of `cp -r TREE` and of
# `bxpack pack $work/pkg ROOT` into best_cp and best_pack, after one warming
# run of each. $work/pkg holds the last package; a failing pack ends the
# script, naming NAME. The tree's files are stamped a minute back first: a
# re-pack trusts no stamp of the seconds before the run that recorded it.
race() {
  local name=$1 tree=$2 index=$3 t run
  find "$tree" -exec touch -h -d "@$(($(date +%s) - 60))" {} +
  cp -r "$tree" "$work/warm" && rm -rf "$work/warm"
  "$bxpack" pack --quiet "$work/warm" "$index" >/dev/null 2>&1 || true
  rm -rf "$work/warm"

  best_cp=""
  best_pack=""
  for ((run = 1; run <= runs; ++run)); do
    rm -rf "$work/copy" "$work/pkg"
    timed t cp -r "$tree" "$work/copy"
    best_cp=$(least "$t" "$best_cp")
    timed_pack "$work/pkg" "$index"
    best_pack=$(least "$t" "$best_pack")
  done
  rm -rf "$work/copy"
}

# repack NAME PAGE: after race, the best of $runs wall times of packing
# $work/pkg again with nothing changed, into best_again, and after a comment
# is added to the page PAGE, into best_touched.
repack() {
  local name=$1 page=$2 t run
  best_again=""
  best_touched=""
  for ((run = 1; run <= runs; ++run)); do
    timed_pack "$work/pkg"
    best_again=$(least "$t" "$best_again")
    printf '<!-- touched %d -->\n' "$run" >>"$page"
    timed_pack "$work/pkg"
    best_touched=$(least "$t" "$best_touched")
  done
}

# a / b to three decimals.
fraction() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# The figures of the last race, and of the last repack when there was one.
print_race() {
  printf 'cp -r        %8.3f s  (best of %d)\n' "$best_cp" "$runs"
  printf 'bxpack pack  %8.3f s  (best of %d)\n' "$best_pack" "$runs"
  echo "bxpack / cp -r: $(ratio "$best_pack" "$best_cp")"
  if [ -n "${best_again:-}" ]; then
    printf 'pack again   %8.3f s  (best of %d, nothing changed)\n' "$best_again" "$runs"
    printf 'one touched  %8.3f s  (best of %d, one page changed)\n' "$best_touched" "$runs"
    echo "again / first: $(fraction "$best_again" "$best_pack")  (goal: at most 0.100)"
    echo "touched / first: $(fraction "$best_touched" "$best_pack")  (goal: at most 0.150)"
  fi
}
