#!/usr/bin/env bash
# A described 2D world of a polygon floor (an L: a bar 1 high from x -5 to 5,
# 3 high from -5 to 0), an edge from (6, 2) to (10, 2), a unit box at (3, 5)
# on layer 8 and one at (-3, 4) on layer 0, asked from a script's Start in
# batch mode. Each answer follows from that geometry:
#   a ray down from (3, 10) meets the layer-8 box's top (y 5.5) after 4.5;
#   from (-3, 10) masked to layer 8 it meets nothing;
#   from (8, 10) it meets the edge (y 2) after 8;
#   from (-1, 10) masked to layer 0 it meets the floor's high part (y 3) after 7;
#   a circle of 0.3 at (-3, 3.25) overlaps the floor (top 3) and the low box
#   (bottom 3.5): 2.
#   PlayShapes2DGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"

expect() {
  grep -qxF "$1" "$log" || fail "no line '$1' in the log"
}
box_top=$(awk 'BEGIN { printf "%.3f", 5 + 0.5 }')
expect "ray HighBox $(awk -v t="$box_top" 'BEGIN { printf "%.3f", 10 - t }') 3.000 $box_top"
expect "masked none"
expect "ledge Ledge $(awk 'BEGIN { printf "%.3f", 10 - 2 }')"
expect "floor Floor $(awk 'BEGIN { printf "%.3f", 10 - 3 }')"
expect "overlap 2"
echo "OK"
