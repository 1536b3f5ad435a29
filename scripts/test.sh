#!/usr/bin/env bash
# Builds and runs the whole suite twice: once plain, once under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak checking (every test process, and every program a
# test starts, is checked for leaks when it exits normally). Fails on the first failure.
# The ThreadSanitizer pass is scripts/test-tsan.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scripts/build.sh build
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)
scripts/build.sh build-asan -DQUESMAR_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 900)
echo "all tests passed"
