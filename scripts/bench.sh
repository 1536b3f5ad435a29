#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo) and runs each briefly, printing the figures.
# Speed never fails the script: it fails only when the build or a benchmark breaks.
#
#   scripts/bench.sh                               # build-bench/, 0.1 s per benchmark
#   BENCH_MIN_TIME=1 BENCH_FILTER=Canvas scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DQUESMAR_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUESMAR_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quesmar_bench >/dev/null
min_time=${BENCH_MIN_TIME:-0.1}
# Google Benchmark 1.7 takes plain seconds; later versions also accept the "s" suffix.
"$build/bin/quesmar_bench" --benchmark_min_time="$min_time" --benchmark_filter="${BENCH_FILTER:-.}" \
  --benchmark_counters_tabular=false
