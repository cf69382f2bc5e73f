#!/usr/bin/env bash
# Rain from a box shape at y 2 in world space, speed 0, gravity 1, falls on a
# box floor collider whose top is at y 0.5, with world collisions set on from script.
# The module calls read back the conversions' values: a mode 3 curve
# (-2, 1) as (-2, 1) and (0, 0) as (0, 0); six bursts keep four and an array
# of two gets two; tile counts below 1 are 1; plane index 9 is the last
# plane; a death sub-emitter set in slot 1 reads back there; a world-space
# setting of 2 reads 1; the start colour (2, -1, 0.5, 1) is stored as the
# bytes (255, 0, 128, 255); three particles emitted with a set position
# and size keep them; a destroyed system's setter is silent and its
# plane call raises. Every particle of every frame stays above the floor's
# top and below the top of the box it started in (y 2.25); the floor's
# collision events lie on it with its normal and a downward velocity; the
# drawn size of each particle is its start size 0.1 times the size curve's
# constant 0.5, and its drawn colour the start colour (255, 0, 128, 255)
# modulated by the colour module's (255, 128, 0, 255), ((g + 1)·c) >> 8 per
# byte: (255, 0, 0, 255); the events name the floor's collider.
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
expect "system 1 255 0 128 255 0.1 True"
expect "gradient 0 255 128 0"
expect "curve3 3 -2 1"
expect "curve0s 3 0 0"
expect "size True 0 0.5"
expect "bursts 4 2 0.5 2 3"
expect "sheet 1 3"
expect "shape 5 2 0.5 2"
expect "plane True True 6"
expect "collision True 1 0.5"
expect "sub True True"
expect "emit 3 9 3 True"
expect "destroyed setter silent False"
expect "destroyed plane refused"
expect "collider Floor True"
expect "drawn colour 255 0 0 255"
grep -qE "^done [0-9]+$" "$log" || fail "the script did not finish"

awk '
  /^particle / { n++; if ($4 < 0.5 - 1e-3) { print "FAIL: frame " $2 " particle at y " $4; bad = 1; exit 1 }
                 if ($4 > 2.25 + 1e-4) { print "FAIL: frame " $2 " particle above the box shape at y " $4; bad = 1; exit 1 } }
  /^drawn [0-9]/ { sizes++; d = $2 - 0.1 * 0.5; if (d < 0) d = -d
             if (d > 1e-6) { print "FAIL: drawn size " $2 ", expected 0.1 times 0.5"; bad = 1; exit 1 } }
  /^event Floor / { e++; d = $3 - 0.5; if (d < 0) d = -d
                    if (d > 1e-3 || $4 != 1 || $5 >= 0) { print "FAIL: event " $0; bad = 1; exit 1 } }
  END { if (bad) exit 1
        if (n < 100) { print "FAIL: only " n " particle lines"; exit 1 }
        if (e < 1) { print "FAIL: no collision events on the floor"; exit 1 }
        if (sizes < 10) { print "FAIL: only " sizes " drawn sizes"; exit 1 } }' "$log" ||
  fail "the particles do not stay above the floor"
echo "OK"
