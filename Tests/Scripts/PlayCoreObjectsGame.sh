#!/usr/bin/env bash
# A game whose script reads its game object's scene, makes each primitive,
# searches with and without assets, adds a script class and creates a
# scriptable object that no component of the game names, and keeps itself
# across a scene load. Batch mode; each value is a log line, exit code 0.
#   PlayCoreObjectsGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"
expect() {
  grep -qxE "$1" "$log" || fail "no line: $1"
}
expect "scene Main handle set True is the active one True roots 3"
type=0
for name in Sphere Capsule Cylinder Cube Plane Quad; do
  # A transform, a mesh filter and a mesh renderer at least.
  expect "primitive $type $name [3-9] components, first Transform"
  type=$((type + 1))
done
expect "primitive 6 null"
expect "scene search finds the inactive one False the asset False"
expect "search with assets finds the inactive one True the asset True"
expect "Helper awake on Keeper"
expect "added by name Helper found True"
expect "created by name 7"
expect "after the load in Next: keeper True helper True other False cube False arrived True"
echo "OK"
