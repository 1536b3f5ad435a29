#!/usr/bin/env bash
# The whole program's figures, measured from outside on a private Xvfb against the unpaced
# vna-sim: idle CPU and passes per second with a 2001-point sweep on screen (S11 and S21 tabs),
# sweeps and passes per second while sweeping continuously, resident size over the sweeps
# (tests/e2e/measure_app.cpp says how). Figures only: targets missed do not fail the script.
#
#   scripts/measure-app.sh                      # 20 s windows, 1000 sweeps; about 3 min
#   MEASURE_SECONDS=5 MEASURE_SWEEPS=100 scripts/measure-app.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MEASURE_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUESMAR_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quesmar_measure >/dev/null
exec "$build/bin/quesmar_measure" --seconds="${MEASURE_SECONDS:-20}" --sweeps="${MEASURE_SWEEPS:-1000}" \
  --points="${MEASURE_POINTS:-2001}"
