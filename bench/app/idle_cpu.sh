#!/usr/bin/env bash
# Idle processor load of the program with its main window up, over 10 s:
#  1. the main loop (app_idle_main: the real start-up, the first carrier taken,
#     then the loop waiting for input);
#  2. p_tk6v itself as started, waiting in the carrier dialog over the main
#     window, read from /proc/<pid>/stat before and after.
# Goal: below 1 % of one core each; a polling loop would take 100 %.
#
#   bench/app/idle_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(realpath "${1:?usage: bench/app/idle_cpu.sh BUILD_DIR [SECONDS]}")
seconds=${2:-10}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$build/math"

"$build/bench/app/app_idle_main" "$seconds"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
"$build/app/p_tk6v" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
sleep 2
before=$(ticks "$pid")
sleep "$seconds"
after=$(ticks "$pid")
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "carrier dialog idle: %.2f s of processor time over %d s = %.3f %% of one core\n", t / hz, s, 100 * t / hz / s }'
