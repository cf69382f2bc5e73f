#!/usr/bin/env bash
# Three crates dropped from 1.5 m above three floors: a grid of 4 x 4 quads
# that the game's script builds into a MeshCollider, the built-in plane's
# mesh in a MeshCollider, and a box (Tools/GameBuilder/TestGames/MeshFloor).
# After 3 s of fixed steps each crate sleeps on its floor as on the box: at
# y 0.500 within 0.002, level within 0.05 degrees and less than a
# centimetre from where it fell (a crate lands on a mesh's triangles with a
# wobble of about a degree that a box floor's whole face does not give);
# in the second after that it does not move at all.
#   PlayMeshFloorGame.sh BUILDER PLAYER GAMEFOLDER WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$1" "$2" "$3" "$4"
for floor in grid plane slab; do
  line=$(grep -E "^rest Crate on the $floor sleeping " "$log") || fail "no line for the crate on the $floor"
  echo "$line"
  echo "$line" | awk '{
    if ($7 != "True" || $9 < 0.498 || $9 > 0.502 || $11 >= 0.01 || $13 >= 0.05) exit 1
  }' || fail "the crate on the $floor does not rest as on a box: $line"
  grep -qxF "crept Crate on the $floor 0.0000" "$log" || fail "the crate on the $floor crept: $(grep "^crept" "$log")"
done
grep -q "Exception" "$log" && fail "a script raised"
echo "OK"
