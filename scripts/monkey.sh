#!/usr/bin/env bash
# The GUI monkey: random and aimed touches, drags and keys on the real quesmar window under a
# private Xvfb (XTest) against the simulated analyzer, across the tabs, the text entries, the
# file browser and the port selector, checking for crashes, hangs, drawing outside the canvas,
# the calibration files on disk and its own coverage (tests/e2e/monkey.cpp says how).
#
#   scripts/monkey.sh                          # 10000 events, a new seed (printed)
#   MONKEY_EVENTS=2000 MONKEY_SEED=42 scripts/monkey.sh
#   MONKEY_BUILD=build-asan scripts/monkey.sh  # against the sanitizer build (its reports fail the run)
#   MONKEY_SHOTS=/tmp/shots scripts/monkey.sh  # a screenshot every 100 events
#   scripts/monkey.sh --eager                  # more arguments go to quesmar_monkey
#
# A failure prints its seed and the command that replays it; keep such a seed in
# tests/e2e/monkey_seeds.txt so ctest replays it. About 100 s per 1000 events.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MONKEY_BUILD:-build}
events=${MONKEY_EVENTS:-10000}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUESMAR_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quesmar_monkey >/dev/null
args=(--events="$events")
[ -n "${MONKEY_SEED:-}" ] && args+=(--seed="$MONKEY_SEED")
exec "$build/bin/quesmar_monkey" "${args[@]}" "$@"
