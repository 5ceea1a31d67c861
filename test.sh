#!/usr/bin/env bash
# Runs the whole test suite in stages, each announced as it starts and timed
# as it ends:
#   1. the suite in an optimised build (build/);
#   2. the suite again with address and undefined-behaviour sanitizers
#      (build-sanitize/), without the AVX2 build of the search, so that the
#      portable kernels meet the same oracles;
#   3. each libFuzzer target for FUZZ_SECONDS seconds (default 60; 0 skips
#      them), where clang is present (build-fuzz/).
# The first failing stage stops the run, named. The last line printed is
# always "N passed, N failed": the CTest tests of both suites, and one for
# each fuzz target that ran clean (a stage that fails before its tests run
# counts as one failure). JOBS sets the parallel jobs (default: every core).
set -uo pipefail
cd "$(dirname "$0")" || exit 1
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${FUZZ_SECONDS:-60}
fuzz_targets="fuzz_reader fuzz_search fuzz_search_deep"
passed=0
failed=0

summary() { echo "$passed passed, $failed failed"; }

# fail STAGE LOG...: shows what went wrong, then closes on the summary.
fail() {
  local stage=$1
  shift
  for log in "$@"; do
    echo "---- last lines of $log"
    tail -n 40 "$log"
  done
  echo "== FAILED at stage: $stage"
  summary
  exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
stage_start() {  # name [detail]
  stage=$1
  stage_began=$(now_ms)
  echo "== $stage${2:+ ($2)}"
}
stage_end() {
  local ms=$(($(now_ms) - stage_began))
  printf '== %s: done, %d.%d s\n' "$stage" $((ms / 1000)) $((ms % 1000 / 100))
}

case $fuzz_seconds in
  '' | *[!0-9]*) echo "FUZZ_SECONDS must be a whole number of seconds, not '$fuzz_seconds'"; summary; exit 1 ;;
esac

# GoogleTest comes with this kind of machine; install it where it is missing.
if [ ! -f /usr/include/gtest/gtest.h ] && command -v apt-get >/dev/null; then
  echo "== installing GoogleTest (libgtest-dev) with apt-get"
  apt-get update -qq && apt-get install -y -qq libgtest-dev cmake g++
fi

# suite NAME DIR SANITIZE: builds DIR with its tests and runs them.
suite() {
  local name=$1 dir=$2 sanitize=$3
  mkdir -p "$dir"
  stage_start "$name: build" "$dir/, sanitizers $sanitize"
  if ! { cmake -S . -B "$dir" -DBUILD_TESTING=ON -DFLIPPATH_SANITIZE="$sanitize" \
           -DFLIPPATH_PORTABLE="$sanitize" && cmake --build "$dir" -j "$jobs"; } >"$dir/test-build.log" 2>&1; then
    failed=$((failed + 1))
    fail "$stage" "$dir/test-build.log"
  fi
  stage_end
  stage_start "$name: tests"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error >"$dir/test-ctest.log" 2>&1
  local status=$?
  # CTest's summary: "100% tests passed, 0 tests failed out of 90".
  local counts
  counts=$(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$dir/test-ctest.log")
  if [ -n "$counts" ]; then
    local suite_failed suite_total
    read -r suite_failed suite_total <<<"$counts"
    failed=$((failed + suite_failed))
    passed=$((passed + suite_total - suite_failed))
    grep 'tests passed, ' "$dir/test-ctest.log"
  else
    failed=$((failed + 1))
  fi
  if [ "$status" -ne 0 ] || [ -z "$counts" ]; then
    # The log without the lines of tests that started or passed.
    echo "---- $dir/test-ctest.log, failures"
    grep -v -E '^ *Start +[0-9]+: |Passed +[0-9.]+ sec$' "$dir/test-ctest.log"
    fail "$stage"
  fi
  stage_end
}

suite "plain suite" build OFF
suite "sanitized suite" build-sanitize ON

# Coverage-guided fuzzing of the reader and the search (rows of up to 12
# cubes against the literal search, and of up to 200 against the remembering
# one) for a bounded time. Any finding fails the run.
if [ "$fuzz_seconds" -eq 0 ]; then
  echo "== fuzzing skipped (FUZZ_SECONDS=0)"
elif ! command -v clang++ >/dev/null; then
  echo "== fuzzing skipped: clang++ not found"
else
  mkdir -p build-fuzz
  stage_start "fuzz: build" "build-fuzz/, libFuzzer with sanitizers"
  if ! { CXX=clang++ cmake -S . -B build-fuzz -DFLIPPATH_FUZZ=ON && cmake --build build-fuzz -j "$jobs"; } \
    >build-fuzz/test-build.log 2>&1; then
    failed=$((failed + 1))
    fail "$stage" build-fuzz/test-build.log
  fi
  stage_end
  for target in $fuzz_targets; do
    stage_start "fuzz: $target" "${fuzz_seconds} s"
    found=$(mktemp -d)  # new inputs go here, not into the seed corpus
    log=build-fuzz/$target.log
    if ! "build-fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
      -artifact_prefix=build-fuzz/ "$found" "fuzz/corpus/$target" >"$log" 2>&1; then
      rm -rf "$found"
      failed=$((failed + 1))
      echo "$target found a fault; the input that shows it is in build-fuzz/ (see $log)"
      fail "$stage" "$log"
    fi
    rm -rf "$found"
    passed=$((passed + 1))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} inputs run, no finding"
    stage_end
  done
fi

summary
