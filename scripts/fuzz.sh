#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer), replays the saved
# reproducers of fuzz/regressions/, then fuzzes every target for a bounded time.
#
#   scripts/fuzz.sh                        # 20 s per target
#   FUZZ_SECONDS=180 scripts/fuzz.sh       # longer
#   FUZZ_SECONDS=0 scripts/fuzz.sh         # no search: replay reproducers and seeds only (CI)
#   FUZZ_TARGETS="fuzz_bmp fuzz_truetype" scripts/fuzz.sh
#   FUZZ_BUILD=build-fuzz FUZZ_JOBS=4 ...  # build folder; targets run side by side
#
# Fails when a reproducer still fails or a target finds a crash, a sanitizer report or a
# timeout; the input is left under <build>/fuzz-artifacts/<target>/. The corpus grows in
# <build>/fuzz-corpus/<target>/ from run to run, starting from generated seeds.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-1}
all="fuzz_cal_file fuzz_sweep_record fuzz_sweep_fifo fuzz_file_names fuzz_bmp fuzz_truetype fuzz_text_print fuzz_image_codec fuzz_serial_packet fuzz_text_entry fuzz_browser_listing"
targets=${FUZZ_TARGETS:-$all}

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is needed (apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DQUESMAR_FUZZ=ON -DQUESMAR_SANITIZE=ON -DQUESMAR_WERROR=ON >/dev/null || exit 1
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target fuzz_seeds $targets >/dev/null || {
  cmake --build "$build" -j1 --target fuzz_seeds $targets 2>&1 | tail -40
  exit 1
}

export ASAN_OPTIONS=allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
seeds="$build/fuzz-corpus/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
"$build/bin/fuzz_seeds" "$seeds" || exit 1

failed=0
mkdir -p "$build/fuzz-artifacts"
# Flags per target: the TrueType loader reports every unusable font on the error stream
# (libFuzzer keeps its own and the sanitizers' reports).
flags_for() {
  case "$1" in
    fuzz_truetype) echo "-close_fd_mask=2" ;;
    *) echo "" ;;
  esac
}

# 1. Saved reproducers: each must now run cleanly.
for t in $targets; do
  dir="fuzz/regressions/$t"
  [ -d "$dir" ] || continue
  for f in "$dir"/*; do
    [ -f "$f" ] || continue
    log="$build/fuzz-artifacts/replay-$t-$(basename "$f").log"
    mkdir -p "$build/fuzz-artifacts"
    # shellcheck disable=SC2046
    if (cd "$build/fuzz-artifacts" && exec "$root/$build/bin/$t" $(flags_for "$t") -runs=1 -timeout=25 "$root/$f") >"$log" 2>&1; then
      echo "replay $t $(basename "$f"): ok"
    else
      echo "replay $t $(basename "$f"): FAILED"
      grep -E "^(==[0-9]+==ERROR|SUMMARY|.*check failed)|^    #[0-3] " "$log" | head -8
      failed=1
    fi
  done
done

# 2. Bounded fuzzing.
run_one() {
  local t=$1 corpus="$build/fuzz-corpus/$t" art="$build/fuzz-artifacts/$t"
  mkdir -p "$corpus" "$art"
  local log="$art/run.log"
  # A run of 0 seconds executes the seeds once and searches nothing, so its result is
  # the same on every run.
  local limit=(-max_total_time="$seconds")
  [ "$seconds" -eq 0 ] && limit=(-runs=0)
  # shellcheck disable=SC2046
  (cd "$art" && exec "$root/$build/bin/$t" $(flags_for "$t") "${limit[@]}" -timeout=10 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$root/$art/" "$root/$corpus" "$root/$seeds/$t") >"$log" 2>&1
  local rc=$?
  local execs
  execs=$(grep -m1 "stat::number_of_executed_units" "$log" | awk '{print $2}')
  if [ $rc -eq 0 ]; then
    echo "fuzz $t: ok, ${execs:-?} runs in ${seconds} s, corpus $(find "$corpus" -type f | wc -l) files"
  else
    echo "fuzz $t: FAILED (exit $rc), input in $art/"
    grep -E "^(==[0-9]+==ERROR|SUMMARY|.*check failed)|^    #[0-5] " "$log" | head -10
  fi
  return $rc
}

pids=()
names=()
for t in $targets; do
  if [ "$jobs" -gt 1 ]; then
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
    run_one "$t" > "$build/fuzz-artifacts/$t.summary" 2>&1 &
    pids+=($!)
    names+=("$t")
  else
    run_one "$t" || failed=1
  fi
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
  cat "$build/fuzz-artifacts/${names[$i]}.summary"
done

if [ $failed -ne 0 ]; then
  echo "fuzzing found failures"
  exit 1
fi
echo "fuzzing found nothing"
