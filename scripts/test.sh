#!/usr/bin/env bash
# test.sh - the whole test suite: the CTest suite in a normal build, the API
# reference with warnings as errors, the CTest suite again in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a
# bounded time. Any failure fails the run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BX_OUT:-$root/out}
jobs=${BX_JOBS:-$(nproc)}
fuzz_seconds=${BX_FUZZ_SECONDS:-30}

section() { printf '\n==== %s\n' "$*"; }
passed=0
failed=0
skipped=0

# The totals, printed however the run ends; a step that failed without a
# count of its own (a build, the API reference) counts as one failure.
finish() {
  local status=$?
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
  fi
  echo "all: $passed passed, $failed failed, $skipped skipped"
}
trap finish EXIT

# Runs ctest and adds its passed, failed and skipped tests to the totals
# (ctest's own "tests passed" counts skipped tests as passed). With
# BX_REQUIRE_BROWSER=1 (CI, which installs Chromium) a skipped or missing
# browser test fails the run.
run_ctest() {
  local log
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  local total bad skips
  total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  bad=$(sed -n 's/.* tests passed, \([0-9]*\) tests\{0,1\} failed out of .*/\1/p' "$log" | tail -n 1)
  skips=$(grep -c '(Skipped)$' "$log" || true)
  local browser_skipped=false
  grep -q 'browser\.[A-Za-z_]* *(Skipped)$' "$log" && browser_skipped=true
  rm -f "$log"
  total=${total:-0}
  bad=${bad:-0}
  passed=$((passed + total - bad - skips))
  failed=$((failed + bad))
  skipped=$((skipped + skips))
  [ "$status" -eq 0 ] || exit "$status"
  if [ "${BX_REQUIRE_BROWSER:-0}" = 1 ]; then
    if $browser_skipped || ! ctest "$@" -N | grep -q ' browser\.'; then
      echo "the browser test did not run, although Chromium was installed for it"
      failed=$((failed + 1))
      exit 1
    fi
  fi
}

section "normal build"
cmake -S "$root" -B "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$out/release" -j "$jobs"
run_ctest --test-dir "$out/release" --output-on-failure -j "$jobs"

section "API reference (warnings are errors)"
cmake -S "$root" -B "$out/apidocs" -DBX_BUILD_DOCS=ON \
  -DBX_BUILD_TESTS=OFF -DBX_BUILD_BENCH=OFF -DBX_BUILD_TOOLS=OFF -DBX_INSTALL=OFF
cmake --build "$out/apidocs" --target docs
echo "API reference: $out/apidocs/docs/html/index.html"

section "sanitizer build"
cmake -S "$root" -B "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DBX_SANITIZE=ON -DBX_BUILD_BENCH=OFF
cmake --build "$out/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_ctest --test-dir "$out/asan" --output-on-failure -j "$jobs"

section "fuzzing (${fuzz_seconds}s per target)"
CC=clang CXX=clang++ cmake -S "$root" -B "$out/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBX_FUZZ=ON -DBX_BUILD_TESTS=OFF -DBX_BUILD_BENCH=OFF -DBX_INSTALL=OFF
targets=()
# The comparison with gumbo (html_oracle_fuzz) is left to longer runs by
# hand: where our scan only approximates tree construction it still finds
# differences, which are no faults of a run. Its saved inputs replay in CTest.
for source in "$root"/fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  [ "$target" = html_oracle_fuzz ] || targets+=("$target")
done
cmake --build "$out/fuzz" -j "$jobs" --target "${targets[@]}"
for target in "${targets[@]}"; do
  corpus=$out/fuzz/corpus/$target
  artifacts=$out/fuzz/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  seeds=$root/fuzz/regressions/${target%_fuzz}
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "-- $target"
  if ! "$out/fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=0 -artifact_prefix="$artifacts" "$corpus" 2>"$out/fuzz/$target.log"; then
    tail -n 60 "$out/fuzz/$target.log"
    echo "fuzz target $target failed; the input is in $artifacts (keep it in $seeds)"
    failed=$((failed + 1))
    exit 1
  fi
  grep -E '^#[0-9]+.*DONE' "$out/fuzz/$target.log" | tail -n 1 || true
  passed=$((passed + 1))
done
echo "fuzzing: all targets ran clean"
