#!/usr/bin/env bash
# Plays the static-batching game (Tools/GameBuilder/TestGames/StaticBatch) in
# batch mode, on the null device, and checks what its script logs: two
# quads under a root merged into one mesh of 8 vertices and 3 sub-meshes
# (one per material slot), a quad outside the root left alone, a second
# call changing nothing, and the merged mesh closed to scripts.
#   PlayStaticBatch.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$4"
log="$work/player.log"

"$builder" build "$description" "$work/QueltPlayer_Data" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the game builder failed"; }
place_player "$player" "$work/QueltPlayer" || fail "could not copy the player"

"$work/QueltPlayer" -batchmode -logfile "$log" >"$work/out.txt" 2>&1 &
wait_for_player $!
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"

expect() {
  grep -qxF "$1" "$log" || fail "no line: $1"
}
expect "Batched Left True Combined_Mesh_(root:_Batch_Root) 8 3"
expect "Batched Right True Combined_Mesh_(root:_Batch_Root) 8 3"
expect "Batched Loose False Quad 4 1"
expect "Batched shared True unchanged True"
# The quads sit at x = -1.5 and (mirrored) x = 1.5 in the root's space.
expect "Batched bounds 0 0 2.5 1"
expect "Batched readable 0"
expect "Batched drawn"
if grep -q "Exception" "$log"; then fail "an exception was logged"; fi
exit 0
