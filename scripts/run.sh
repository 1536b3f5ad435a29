#!/usr/bin/env bash
# Builds the programs (quesmar, vna-sim, vna-cli) and starts quesmar on its built-in simulated
# analyzer. Without a display it says so, runs the program under Xvfb, connects, sweeps and
# writes a screenshot of the main page instead.
#   scripts/run.sh [DEVICE]     the simulated device under test (default antenna:400M)
set -euo pipefail
cd "$(dirname "$0")/.."
device=${1:-antenna:400M}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUESMAR_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)" --target quesmar vna-sim vna-cli

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "starting quesmar on $DISPLAY with a simulated analyzer ($device)."
  echo "Type 'dut resistor:100' (or 'help') here to change the device; Escape in the window ends it."
  cd build/bin && exec ./quesmar "--sim=$device"
fi
echo "no display available (DISPLAY unset or unreachable): running quesmar under Xvfb instead."
exec scripts/screenshot.sh build build/quesmar-main-page.png "$device"
