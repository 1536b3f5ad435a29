#!/usr/bin/env bash
# Writes a screenshot of quesmar's main page after a calibrated sweep of the simulated
# analyzer: starts a private Xvfb, runs `quesmar --sim=DEVICE` on it, presses CONNECT, the five
# standards, CAL APPLY and SCAN through the program's console (touches at the buttons'
# centres), shows the return loss as the lower trace, and saves the screen as a PNG.
#   scripts/screenshot.sh [BUILD_DIR [OUT.png [DEVICE]]]   (defaults: build, BUILD_DIR/quesmar-main-page.png,
#                                                           antenna:400M)
set -euo pipefail
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
out=${2:-$(cd "$build" && pwd)/quesmar-main-page.png}
device=${3:-antenna:400M}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac

# Centres of the buttons on the 1024 x 600 page.
CONNECT="212 24"
SCAN="464 24"
STANDARDS=("896 232" "896 272" "896 312" "896 352" "896 392")   # OPEN SHORT LOAD ISOL THRU
CAL_APPLY="926 432"
LOWER_TRACE="888 185"

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
q_pid=""
cleanup() {
  [ -n "$q_pid" ] && kill "$q_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done

cd "$bin"
coproc Q { DISPLAY=$display exec ./quesmar "--sim=$device" 2>&1; }
q_pid=$Q_PID
exec 3>&"${Q[1]}" 4<&"${Q[0]}"

# Sends one console line and waits for its one-line answer.
say() {
  echo "$*" >&3
  local reply
  IFS= read -r -t 20 reply <&4 || { echo "quesmar did not answer '$*'" >&2; exit 1; }
  case "$reply" in ok*) ;; *) echo "quesmar: '$*': $reply" >&2; exit 1 ;; esac
}

IFS= read -r -t 20 first <&4 || { echo "quesmar did not start" >&2; exit 1; }
echo "$first"
sleep 1       # the first passes draw the whole page
say tap $CONNECT
sleep 1
for standard in "${STANDARDS[@]}"; do
  say tap $standard
  sleep 0.5   # the simulator holds each standard while it is acquired
done
say tap $CAL_APPLY
sleep 0.5
say tap $SCAN
for _ in 1 2 3; do say tap $LOWER_TRACE; done   # lower trace: MAG, PHASE, DB
sleep 2       # the sweep and the passes that draw it
say shot "$out"
echo "quit" >&3
wait "$q_pid" 2>/dev/null || true
q_pid=""
echo "screenshot of the main page: $out"
