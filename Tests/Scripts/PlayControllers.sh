#!/usr/bin/env bash
# Two character controllers moved by a script in every fixed step (0.02 s)
# over a floor whose top is at y = 0: one slides along a wall whose face is at
# x = 1.5, one climbs a step 0.25 high; a body without gravity carries a
# constant force of (2, 0, 0) at mass 1. Radius 0.5, height 2, skin 0.08.
# Batch mode; each line as the geometry says.
#   PlayControllers.sh BUILDER PLAYER DESCRIPTION WORK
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
expect() {
  grep -qx "$1" "$log" || fail "no line '$1' in: $(grep -E '^(walker|force|first|pushed|walked|climbed|hits|wallhit|zero) ' "$log" | tr '\n' '|')"
}
# The stored settings; not grounded before any move.
expect "walker 0.50 2.00 0.30 0.08 45.00 False"
expect "force 2.00,0.00,0.00 0.00,0.00,0.00"
# The first move lands at once (flag 4, below): 0.1 along x and z.
expect "first 4 True 0.10,1.08,0.10"
# 25 steps of 2 units per second squared, 0.02 s each.
expect "pushed 1.00,0.00,0.00"
# Stopped at 1.5 - 0.5 - 0.08 in x while z goes on 0.1 a move for 30 moves;
# flags sides (1) and below (4).
expect "walked 0.92,1.08,3.00 5 True"
# Up the 0.25 step: its top plus the skin plus half the height.
expect "climbed 4.00,1.33,12.00 True"
# Every move lands on the floor (30); the moves from x = 0.9 on meet the wall
# (moves 10 to 30: 21).
expect "hits 30 21 0 True"
# The wall's face normal, its face, the slide's diagonal and its length.
expect "wallhit -1.00,0.00,0.00 1.50 0.71,0.00,0.71 0.14 Wall"
expect "zero 0 False"
grep -q "Exception" "$log" && fail "a script raised"
echo "OK"
