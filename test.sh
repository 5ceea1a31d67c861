#!/usr/bin/env bash
# Builds flippath twice, optimised and with address and undefined-behaviour
# sanitizers, and runs the whole test suite in both builds.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# GoogleTest comes with this kind of machine; install it where it is missing.
if [ ! -f /usr/include/gtest/gtest.h ] && command -v apt-get >/dev/null; then
  apt-get update -qq && apt-get install -y -qq libgtest-dev cmake g++
fi

for variant in build:OFF build-sanitize:ON; do
  dir=${variant%%:*}
  sanitize=${variant##*:}
  echo "== $dir (sanitizers $sanitize)"
  cmake -S . -B "$dir" -DBUILD_TESTING=ON -DFLIPPATH_SANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
done
