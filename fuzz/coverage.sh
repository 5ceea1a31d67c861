#!/usr/bin/env bash
# Replays the seed corpora of the three fuzz targets (COVERAGE_TARGETS names
# fewer; target=dir arguments add corpus directories) under clang's
# source-based coverage, and prints the line coverage of the search's
# sources, with the lines no input reached. The search is built once, without
# its AVX2 copy, so that each line is counted once.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-coverage
CXX=clang++ cmake -S . -B $dir -DFLIPPATH_FUZZ=ON -DFLIPPATH_COVERAGE=ON -DFLIPPATH_PORTABLE=ON >/dev/null
cmake --build $dir -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
rm -rf $dir/profiles
mkdir -p $dir/profiles
targets=${COVERAGE_TARGETS:-fuzz_reader fuzz_search fuzz_search_deep}
replay() {  # target corpus-directory
  LLVM_PROFILE_FILE="$dir/profiles/$1-%p.profraw" $dir/fuzz/$1 -runs=0 "$2" >/dev/null 2>&1
}
for target in $targets; do replay "$target" "fuzz/corpus/$target"; done
for extra in "$@"; do replay "${extra%%=*}" "${extra#*=}"; done
llvm-profdata merge -sparse $dir/profiles/*.profraw -o $dir/replay.profdata
search="src/search.cpp src/slack.cpp src/slack.h src/window.cpp src/finish.cpp src/cache.cpp src/bulk.h src/search.h src/tuning.h"
objects=()
for target in $targets; do objects+=(${objects:+-object} "$dir/fuzz/$target"); done
llvm-cov report "${objects[@]}" -instr-profile=$dir/replay.profdata $search
echo
echo "Lines not reached:"
llvm-cov show "${objects[@]}" -instr-profile=$dir/replay.profdata -show-line-counts $search |
  awk -F'|' '/^\/.*:$/ {file=$0} $2 ~ /^ *0$/ {print file " " $0}'
