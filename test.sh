#!/usr/bin/env bash
# Fuzzes the reader and the search for a bounded time, then builds flippath
# twice, optimised and with address and undefined-behaviour sanitizers, and
# runs the whole test suite in both builds. The sanitized build leaves out
# the AVX2 build of the search, so both builds meet the oracles.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# GoogleTest comes with this kind of machine; install it where it is missing.
if [ ! -f /usr/include/gtest/gtest.h ] && command -v apt-get >/dev/null; then
  apt-get update -qq && apt-get install -y -qq libgtest-dev cmake g++
fi

# Coverage-guided fuzzing of the reader and the search (rows of up to 12
# cubes against the literal search, and of up to 200 against the remembering
# one) for a bounded time, where clang and its fuzzer runtime are present.
# Any finding fails the run.
fuzz_seconds=${FUZZ_SECONDS:-60}
if command -v clang++ >/dev/null; then
  echo "== build-fuzz (libFuzzer, ${fuzz_seconds}s a target)"
  CXX=clang++ cmake -S . -B build-fuzz -DFLIPPATH_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$jobs"
  for target in fuzz_reader fuzz_search fuzz_search_deep; do
    found=$(mktemp -d)  # new inputs go here, not into the seed corpus
    if ! build-fuzz/fuzz/$target -max_total_time="$fuzz_seconds" -print_final_stats=1 \
      -artifact_prefix=build-fuzz/ "$found" fuzz/corpus/$target 2>&1 | tail -n 12; then
      echo "$target found a fault; the input is in build-fuzz/" >&2
      exit 1
    fi
    rm -rf "$found"
  done
else
  echo "== clang++ not found: fuzzing skipped"
fi

# The suites last, so that the run closes on CTest's summary.
for variant in build:OFF build-sanitize:ON; do
  dir=${variant%%:*}
  sanitize=${variant##*:}
  echo "== $dir (sanitizers $sanitize)"
  cmake -S . -B "$dir" -DBUILD_TESTING=ON -DFLIPPATH_SANITIZE="$sanitize" -DFLIPPATH_PORTABLE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
done
