#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo) and runs each briefly, printing the figures.
# Speed never fails the script: it fails only when the build or a benchmark breaks.
#
#   scripts/bench.sh                               # build-bench/, 0.1 s per benchmark
#   BENCH_MIN_TIME=1 BENCH_FILTER=Canvas scripts/bench.sh
#
# Three programs: quesmar_bench (canvas, images, text, headless presentation, per-sweep
# computations), bench_page (the main page's loop with a 2001-point sweep on screen: median
# and worst pass against 2 ms and 50 ms) and bench_present (presentation on a private Xvfb,
# skipped when Xvfb is missing). BENCH_FILTER applies to each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DQUESMAR_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUESMAR_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quesmar_bench bench_page bench_present >/dev/null
min_time=${BENCH_MIN_TIME:-0.1}
# Google Benchmark 1.7 takes plain seconds; later versions also accept the "s" suffix.
"$build/bin/quesmar_bench" --benchmark_min_time="$min_time" --benchmark_filter="${BENCH_FILTER:-.}" \
  --benchmark_counters_tabular=false
echo
echo "== the main page's loop, 2001 points on screen (target: median_us <= 2000, worst_us < 50000)"
"$build/bin/bench_page" --benchmark_min_time="$min_time" --benchmark_filter="${BENCH_FILTER:-.}" \
  --benchmark_counters_tabular=false
echo
echo "== presentation of a 1024 x 600 frame on a private Xvfb (target: at most 2 x the plain copy)"
if command -v Xvfb >/dev/null; then
  "$build/bin/bench_present" --benchmark_min_time="$min_time" --benchmark_filter="${BENCH_FILTER:-.}" \
    --benchmark_counters_tabular=false
else
  echo "bench_present skipped: no Xvfb"
fi
