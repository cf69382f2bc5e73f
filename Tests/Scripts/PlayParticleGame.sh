#!/usr/bin/env bash
# A particle system (seed 7, rate 10, lifetime 2, speed 5, shape off, local
# space) played in batch mode at 1/64 s a frame for 120 frames: the script's
# particle count and positions must equal the step's formulas. Rate 10 brings
# 10/64 = 5/32 of a particle per step; a particle born in step k, with the
# fraction f left after its birth, has lived min(f * 6.4, 1) of that step
# and then 120 - k whole steps, all along +z at 5 per second; lifetime 2 s
# (128 steps) keeps every one of them alive.
#   PlayParticleGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"

frames=$(grep -cE "^dt 0.015625$" "$log")
[ "$frames" -eq 121 ] || fail "$frames frames of 1/64 s instead of 121"
grep -E "^(count|particle) " "$log" >"$work/particles.txt"
awk '
  /^count / { count = $2; next }
  /^particle / { x[$2] = $3; y[$2] = $4; z[$2] = $5; seen++ }
  END {
    steps = 120; F = 0; n = 0
    for (k = 1; k <= steps; ++k) {
      F += 5
      born = int(F / 32); F -= 32 * born
      for (j = 0; j < born; ++j) {
        h = (j + F / 32) * 6.4; if (h > 1) h = 1
        ez[n++] = 5 * h / 64 + 5 * (steps - k) / 64
      }
    }
    if (count != n) { print "FAIL: count " count ", expected " n; exit 1 }
    if (seen != n) { print "FAIL: " seen " positions for " n " particles"; exit 1 }
    for (i = 0; i < n; ++i) {
      d = z[i] - ez[i]; if (d < 0) d = -d
      if (x[i] != 0 || y[i] != 0 || d > 1e-4) {
        print "FAIL: particle " i " at " x[i] " " y[i] " " z[i] ", expected 0 0 " ez[i]; exit 1
      }
    }
  }' "$work/particles.txt" || fail "the particles do not match the step"
echo "OK"
