#!/usr/bin/env bash
# Legacy particles (ellipsoid of size 0, 9 per second, lifetime 1, a force
# of -2 along y, default colour keys) played in batch mode at 1/64 s a frame.
# The script emits its own particle (position (0, 10, 0), velocity (1, 0, 0),
# energy 5) and turns the emitter on. After n particle frames the count is
# 1 + floor(9 n / 64) (9/64 is exact; nobody dies within 60 frames); the
# script's particle has energy 5 - n/64, velocity y -2 n/64, position x n/64
# and y 10 - sum of 2 i / 4096 for i = 1 .. n; its alpha is the blend of the
# keys 180 and 10 at q = 4 e / 5. Writing the array back with that particle
# at energy 0 drops it. The script then loads the scene again: the
# generators start over, so every particle's (random) velocity repeats.
#   PlayLegacyParticleGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

build_game "$builder" "$description" "$player"
play_in_batch_mode

frames=$(grep -cE "^dt 0.015625$" "$log")
[ "$frames" -eq 120 ] || fail "$frames frames of 1/64 s instead of 120 (two loads of 60)"
grep -E "^load 1 velocity " "$log" | cut -d" " -f3- >"$work/first.txt"
grep -E "^load 2 velocity " "$log" | cut -d" " -f3- >"$work/second.txt"
[ "$(wc -l <"$work/first.txt")" -eq 9 ] || fail "$(wc -l <"$work/first.txt") velocities after the first load, not 9"
cmp -s "$work/first.txt" "$work/second.txt" || fail "the second load's particles differ from the first's"
[ "$(sort -u "$work/first.txt" | cut -d" " -f2- | sort -u | wc -l)" -gt 2 ] || fail "the velocities are not random"
grep -E "^(count|mine|written) " "$log" >"$work/legacy.txt"
awk '
  function floor(x) { return x == int(x) ? x : (x < 0 ? int(x) - 1 : int(x)) }
  /^count / {
    n = $2; want = 1 + int(9 * n / 64)
    if ($3 != want) { print "FAIL: count " $3 " after " n " frames, expected " want; bad = 1 }
    counts++; next
  }
  /^mine / {
    n = 60; e = 5 - n / 64; y = 10
    for (i = 1; i <= n; ++i) y -= 2 * i / 4096
    q = e * 4 / 5; k = int(q); w = int((q - k) * 255 + 0.5)
    # Keys from death to birth: 10, 180, 255, 180, 10; k = 3 blends 180 to 10.
    split("10 180 255 180 10", keys, " ")
    a = keys[k + 1]; b = keys[k + 2]; alpha = a + floor((b - a) * w / 256)
    if ($2 + 0 != e) { print "FAIL: energy " $2 ", expected " e; bad = 1 }
    if ($3 + 0 != n / 64) { print "FAIL: x " $3 ", expected " n / 64; bad = 1 }
    d = $4 - y; if (d < 0) d = -d
    if (d > 1e-5) { print "FAIL: y " $4 ", expected " y; bad = 1 }
    if ($5 + 0 != -2 * n / 64) { print "FAIL: velocity " $5 ", expected " -2 * n / 64; bad = 1 }
    if ($6 + 0 != alpha) { print "FAIL: alpha " $6 ", expected " alpha; bad = 1 }
    mine = 1; next
  }
  /^written / { written = $2; total = $4 }
  END {
    if (counts != 120) { print "FAIL: " counts " counts"; exit 1 }
    if (!mine) { print "FAIL: no particle read"; exit 1 }
    if (written != total - 1) { print "FAIL: " written " written of " total; exit 1 }
    exit bad
  }' "$work/legacy.txt" || fail "the legacy particles do not match the formulas"
echo "OK"
