#!/usr/bin/env bash
# Builds the suite under ThreadSanitizer and runs every test it can run: the cases labelled
# `notsan` (thread removal and suspension through SIGUSR1 and pthread_exit, stack sizes)
# are left out.  Any race report fails the test it came from.
#
#   scripts/test-tsan.sh                   # build-tsan/
#   TSAN_BUILD=build-mine scripts/test-tsan.sh
#
# Without -Werror: GCC's -Wtsan warns about constructs TSan does not model (thread fences).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${TSAN_BUILD:-build-tsan}
jobs=$(nproc)
scripts/build.sh "$build" -DQUESMAR_TSAN=ON -DQUESMAR_WERROR=OFF
# second_deadlock_stack: both stacks of a lock-order report; suppressions: known reports
# that are not races of this code (each with its reason in the file).
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
(cd "$build" && ctest --output-on-failure -j"$jobs" -LE notsan --timeout 900)
echo "all TSan tests passed"
