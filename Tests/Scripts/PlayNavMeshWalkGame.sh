#!/usr/bin/env bash
# A described game: a 10 x 10 floor baked in unit cells round a box over
# x 3.5..6.5, z 2.5..7.5, grown by the agent radius 0.5 to 3..7 x 2..8. An
# agent at (2.5, 7.5) is sent to (7.5, 7.5). The shortest route round the
# grown box is worked out here from its corners: over the top or under the
# bottom, whichever is shorter. The log's corners must be that route within
# 1e-3 (the first is where the agent stood when the path came), every
# position must stay off the grown box, and the agent must arrive within 0.1.
# Two more scenes are then loaded beside the first (see below).
#   PlayNavMeshWalkGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"

expect() {
  grep -qxF "$1" "$log" || fail "no line '$1' in the log"
}
expect "on mesh True"
expect "record sizes 40 36"
expect "no link False True"
expect "destination set True"
expect "stranded remaining True"
expect "\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh."
expect "\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh."
expect "stranded destination False"
expect "destroyed agent throws"
expect "fresh path 2 0"
expect "nan path False"
expect "sample True 1.0000 0.0000 1.0000"
expect "null path throws"
expect "Index out of bounds"
expect "area -1 cost 0"
expect "Area index out of bounds"
expect "area 32 cost 0"
expect "walkable area 0 jump cost 2"
grep -q "^arrived " "$log" || fail "the agent never arrived"
# Then an island scene of the same bake joins the mesh additively and leaves
# with its unload; a scene baked with another tile size is refused.
expect "before island False"
expect "island True main True"
expect "after island False main True"
expect "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings."
expect "other bake False main True"

awk -v sx=2.5 -v sz=7.5 -v tx=7.5 -v tz=7.5 -v x0=3 -v z0=2 -v x1=7 -v z1=8 '
function d(ax, az, bx, bz) { return sqrt((ax - bx) ^ 2 + (az - bz) ^ 2) }
function bad(msg) { print "FAIL: " msg; failed = 1 }
BEGIN {
  top = d(sx, sz, x0, z1) + (x1 - x0) + d(x1, z1, tx, tz)
  bottom = d(sx, sz, x0, z0) + (x1 - x0) + d(x1, z0, tx, tz)
  ez = top <= bottom ? z1 : z0
  ex[1] = x0; eyz[1] = ez; ex[2] = x1; eyz[2] = ez; ex[3] = tx; eyz[3] = tz
}
$1 == "corners" { count = $2 }
$1 == "corner" { cx[$2] = $3; cz[$2] = $5 }
$1 == "position" {
  if (!firstSet) { fx = $2; fz = $4 }
  last_x = $2; last_z = $4
  positions[++np] = $2 " " $4
  if ($2 > x0 + 1e-3 && $2 < x1 - 1e-3 && $4 > z0 + 1e-3 && $4 < z1 - 1e-3) bad("position " $2 " " $4 " inside the box")
}
$1 == "corners" { firstSet = 1; startx = last_x; startz = last_z }
$1 == "arrived" { ax = $2; az = $4 }
END {
  if (count != 4) bad("corners " count " instead of 4")
  for (i = 1; i <= 3; ++i) {
    if (d(cx[i], cz[i], ex[i], eyz[i]) > 1e-3) bad("corner " i " at " cx[i] " " cz[i] " instead of " ex[i] " " eyz[i])
  }
  if (d(cx[0], cz[0], sx, sz) > 0.2) bad("first corner " cx[0] " " cz[0] " far from the start")
  if (d(ax, az, tx, tz) > 0.1) bad("arrived at " ax " " az)
  exit failed
}' "$log" || fail "the walk does not follow the route"
echo "OK"
