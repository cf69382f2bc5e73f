#!/usr/bin/env bash
# A box dropped from y = 5 onto a static floor (top at 0.5) in batch mode at
# 0.02 s a step: one enter naming the floor at the step the free fall gives
# (the first n whose y_n = y_0 - g dt^2 n (n + 1) / 2 comes within the two
# skins of 0.01 of resting, +-1), the relative velocity -g dt n to match, and
# the box resting at y = 1 at the end.
#   PlayPhysics2DGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"

enters=$(grep -cE "^enter " "$log")
[ "$enters" -eq 1 ] || fail "$enters enter messages instead of one"
read -r _ step other velocity < <(grep -E "^enter " "$log")
[ "$other" = "Floor" ] || fail "the enter names $other, not the floor"
last=$(grep -E "^step 150 y " "$log" | awk '{print $4}')
[ -n "$last" ] || fail "no height of step 150"
awk -v step="$step" -v v="$velocity" -v last="$last" 'BEGIN {
  g = 9.81; dt = 0.02; y0 = 5; touch = 1.0 + 0.02
  for (n = 1; y0 - g * dt * dt * n * (n + 1) / 2 > touch; ++n) {}
  expected = n; speed = -g * dt * n
  if (step < expected - 1 || step > expected + 1) { print "FAIL: enter at step " step ", expected " expected " (+-1)"; exit 1 }
  if (v < speed - g * dt || v > speed + g * dt) { print "FAIL: relative velocity " v ", expected " speed; exit 1 }
  if (last < 0.98 || last > 1.02) { print "FAIL: last y " last ", expected 1.0 (+-0.02)"; exit 1 }
}' || fail "the landing does not match the free fall"
echo "OK"
