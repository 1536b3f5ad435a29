#!/usr/bin/env bash
# Runs the instrument against the simulated analyzer: starts vna-sim, calibrates with its five
# standards, measures a 100 ohm resistor, exports the sweep and identifies the part; then, when
# a display is available, opens the quesmar window on the same simulated analyzer.
# Every vna-cli step prints one line, its own outcome (the status text, or what an export wrote).
set -euo pipefail
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
# Results stay in <build>/demo for a look afterwards.
work=$(mkdir -p "$build/demo" && cd "$build/demo" && pwd)
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT

# The simulator prints its pseudo-terminal on the first line, then serves until stopped.
coproc SIM { exec "$bin/vna-sim" --sequence open,short,load,isolation,thru,resistor:100; }
sim_pid=$SIM_PID
read -r port <&"${SIM[0]}"
echo "simulated analyzer on $port"

cd "$work"
"$bin/vna-cli" --port "$port" --start 1 --stop 200 --points 201 \
  connect open short load isol thru apply scan save=demo.cal export=sweep.csv rlc
echo "calibration saved as $work/demo.cal, sweep as $work/sweep.csv:"
head -n 3 sweep.csv

if [ ! -x "$bin/quesmar" ]; then
  echo "no window: $bin/quesmar was not built"
elif [ -z "${DISPLAY:-}" ]; then
  echo "no window: no display (DISPLAY is not set)."
  echo "To see it, run the demo from a desktop session (or over 'ssh -X'); with an X server"
  echo "on this machine's screen: DISPLAY=:0 $0 $build"
else
  echo "starting quesmar on $DISPLAY (Escape ends it)"
  status=0
  (cd "$bin" && ./quesmar "--p$port") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "quesmar ended with status $status: the window could not be shown on $DISPLAY"
    exit "$status"
  fi
fi
