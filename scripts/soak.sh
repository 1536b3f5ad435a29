#!/usr/bin/env bash
# The fault soak through the application: sweeps by the real quesmar (XTest on a private
# Xvfb) against vna-sim with random line faults, checking status texts, recovery, data,
# calibration and resident size (tests/e2e/soak.cpp says how).
#
#   scripts/soak.sh                             # 1000 sweeps, a new seed (printed); about 7 min
#   SOAK_SWEEPS=300 SOAK_SEED=5 scripts/soak.sh
#   SOAK_FAULTS=drop:7,close:16 scripts/soak.sh # other faults (drop takes 30 s per sweep)
#   scripts/soak.sh --strict-taps               # fails at a tap on SCAN that started nothing
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SOAK_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUESMAR_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quesmar_soak >/dev/null
args=(--sweeps="${SOAK_SWEEPS:-1000}")
[ -n "${SOAK_SEED:-}" ] && args+=(--seed="$SOAK_SEED")
[ -n "${SOAK_FAULTS:-}" ] && args+=(--faults="$SOAK_FAULTS")
exec "$build/bin/quesmar_soak" "${args[@]}" "$@"
