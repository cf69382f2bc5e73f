#!/usr/bin/env bash
# A described game: a 10 x 10 floor baked in unit cells, an agent at
# (1.5, 5) sent to (8.5, 5). After one second its script moves a carving
# box of half size (0.5, 0.5, 2) to (6.2, 5.2), across the route, well
# ahead of the agent however long its first frames take, and clear of the
# tile border at x = 5 (portals across tiles are quantised). Grown by the
# agent radius 0.5 the box's footprint is x 5.2..7.2, z 2.7..7.7. The
# agent finds its corridor cut and searches again by itself. Here: the
# first path is straight (its corners all on z = 5); the
# second, from where the agent stood, goes round the footprint by the
# shorter side, which this script works out from the two corners of each
# side. The second path must pass both corners of that side within 1e-3,
# no segment of it may enter the footprint, its length must be within 0.3
# of the route's (the search over cells may add a bend), no logged
# position after the carving may lie inside the footprint, and the agent
# must arrive within 0.1.
#   PlayNavMeshCarveGame.sh BUILDER PLAYER DESCRIPTION WORK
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
  grep -qxF "$1" "$log" || fail "no line '$1' in the log"
}
expect "wall carves True"
expect "destination set True"
expect "before wall True"
expect "after wall False"
grep -q "^arrived " "$log" || fail "the agent never arrived"

awk -v tx=8.5 -v tz=5 -v x0=5.2 -v z0=2.7 -v x1=7.2 -v z1=7.7 '
function d(ax, az, bx, bz) { return sqrt((ax - bx) ^ 2 + (az - bz) ^ 2) }
function bad(msg) { print "FAIL: " msg; failed = 1 }
# Whether segment a-b passes through the open box shrunk by 1e-3.
function enters(ax, az, bx, bz,   t0, t1, k, p, q, t, e) {
  e = 1e-3; t0 = 0; t1 = 1
  p[1] = -(bx - ax); q[1] = ax - (x0 + e)
  p[2] = bx - ax;    q[2] = (x1 - e) - ax
  p[3] = -(bz - az); q[3] = az - (z0 + e)
  p[4] = bz - az;    q[4] = (z1 - e) - az
  for (k = 1; k <= 4; ++k) {
    if (p[k] == 0) { if (q[k] < 0) return 0; continue }
    t = q[k] / p[k]
    if (p[k] < 0) { if (t > t0) t0 = t } else { if (t < t1) t1 = t }
  }
  return t0 < t1
}
$1 == "path" { paths[$2] = $4 }
$1 == "corner" { cx[$2, $3] = $4; cz[$2, $3] = $6 }
$1 == "wall" && $2 == "placed" { placed = 1 }
$1 == "position" && placed {
  if ($2 > x0 + 1e-3 && $2 < x1 - 1e-3 && $4 > z0 + 1e-3 && $4 < z1 - 1e-3) bad("position " $2 " " $4 " inside the footprint")
}
$1 == "arrived" { ax = $2; az = $4 }
END {
  if (paths[1] < 2) bad("first path has " paths[1] " corners")
  for (i = 0; i < paths[1]; ++i)
    if (cz[1, i] < 5 - 1e-3 || cz[1, i] > 5 + 1e-3) bad("first path bends at " cx[1, i] " " cz[1, i])
  n = paths[2]
  if (n < 4) { bad("second path has " n " corners"); exit 1 }
  sx = cx[2, 0]; sz = cz[2, 0]
  below = d(sx, sz, x0, z0) + (x1 - x0) + d(x1, z0, tx, tz)
  above = d(sx, sz, x0, z1) + (x1 - x0) + d(x1, z1, tx, tz)
  ez = below <= above ? z0 : z1
  shortest = below <= above ? below : above
  total = 0; near = 0; far = 0
  for (i = 0; i < n; ++i) {
    if (d(cx[2, i], cz[2, i], x0, ez) < 1e-3) near = 1
    if (d(cx[2, i], cz[2, i], x1, ez) < 1e-3) far = 1
    if (i == 0) continue
    total += d(cx[2, i - 1], cz[2, i - 1], cx[2, i], cz[2, i])
    if (enters(cx[2, i - 1], cz[2, i - 1], cx[2, i], cz[2, i])) bad("segment " i " enters the footprint")
  }
  if (!near) bad("no corner at " x0 " " ez)
  if (!far) bad("no corner at " x1 " " ez)
  if (total < shortest - 2e-3 || total > shortest + 0.3) bad("length " total " against the route " shortest)
  if (d(cx[2, n - 1], cz[2, n - 1], tx, tz) > 1e-3) bad("the path ends at " cx[2, n - 1] " " cz[2, n - 1])
  if (d(ax, az, tx, tz) > 0.1) bad("arrived at " ax " " az)
  exit failed
}' "$log" || fail "the second path does not go round the wall"
echo "OK"
