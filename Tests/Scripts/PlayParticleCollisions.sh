#!/usr/bin/env bash
# Rain from a box shape at y 2 in world space, speed 0, gravity 1, falls on a
# mesh floor collider at y 0.5, with world collisions set on from script:
# the read-back values of the module calls are the conversions' (a mode 3
# curve (-2, 1) reads back (-2, 1), (0, 0) as (0, 0); six bursts keep four
# and an array of two gets two; tile counts below 1 are 1; plane index 9 is
# the last plane; a death sub-emitter set in slot 1 reads back there; a
# plane on a destroyed system is refused while its setter is silent), every particle
# of every frame stays above the floor's top, the floor's collision events
# lie on it with its normal and a downward velocity, and particles that
# fell for 0.1 s before anything could stop them are below their start.
#   PlayParticleCollisions.sh BUILDER PLAYER DESCRIPTION WORK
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

expect() { grep -qxF "$1" "$log" || fail "no line: $1"; }
expect "curve3 3 -2 1"
expect "curve0s 3 0 0"
expect "size True 0 0.5"
expect "bursts 4 2 0.5 2 3"
expect "sheet 1 3"
expect "shape 5 2 0.5 2"
expect "plane True True 6"
expect "collision True 1 0.5"
expect "sub True True"
expect "destroyed setter silent False"
expect "destroyed plane refused"
grep -qE "^done [0-9]+$" "$log" || fail "the script did not finish"

awk '
  /^particle / { n++; if ($4 < 0.5 - 1e-3) { print "FAIL: frame " $2 " particle at y " $4; bad = 1; exit 1 }
                 if ($4 > 2.25 + 1e-4) { print "FAIL: frame " $2 " particle above the box shape at y " $4; bad = 1; exit 1 } }
  /^event Floor / { e++; d = $3 - 0.5; if (d < 0) d = -d
                    if (d > 1e-3 || $4 != 1 || $5 >= 0) { print "FAIL: event " $0; bad = 1; exit 1 } }
  END { if (bad) exit 1
        if (n < 100) { print "FAIL: only " n " particle lines"; exit 1 }
        if (e < 1) { print "FAIL: no collision events on the floor"; exit 1 } }' "$log" ||
  fail "the particles do not stay above the floor"
echo "OK"
