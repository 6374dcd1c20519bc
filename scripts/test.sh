#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests of
# the release build (-O3, so that the optimiser's warnings are seen), then
# the unit, end-to-end and fuzz tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (all but the test that stops the program at 300
# random points, which is about files, and the walk of every key through
# every place, which is about the function tables; both run too long there
# and run in the release build). Here, unlike a user's build, any warning stops the
# build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_deps.sh
jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZQ_BUILD_TESTS=ON -DZQ_BUILD_BENCHMARKS=ON -DZQ_WARNINGS_AS_ERRORS=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE fuzz

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DZQ_BUILD_TESTS=ON -DZQ_SANITIZE=ON -DZQ_WARNINGS_AS_ERRORS=ON
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -L 'unit|e2e|fuzz' \
        -E '^(StationsTest\.StopsAtRandomPointsLoseNothingStored|EveryPlace/KeyWalk\..*)$'
echo "All tests passed."
