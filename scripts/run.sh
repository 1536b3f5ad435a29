#!/usr/bin/env bash
# Builds and starts the instrument against the simulated analyzer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build
exec scripts/demo.sh build
