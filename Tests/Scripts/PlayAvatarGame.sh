#!/usr/bin/env bash
# A game whose scene holds an avatar asset through a script's field: the
# player loads the avatar with the scene, logs its node count through the
# avatars' test hook, and the script names it. Batch mode; exit code 0.
#   PlayAvatarGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

"$builder" build "$description" "$work/game/QueltPlayer_Data" >"$work/build.out" 2>"$work/build.err" ||
  { cat "$work/build.out" "$work/build.err"; fail "the game builder failed"; }
cp "$player" "$work/game/QueltPlayer" || fail "could not copy the player"
QUELT_TEST_LOG_AVATARS=1 "$work/game/QueltPlayer" -batchmode -logfile "$log" &
wait_for_player "$!"
[ "$rc" -eq 0 ] || fail "exit code $rc"
expect() {
  grep -qxE "$1" "$log" || fail "no line: $1"
}
expect "Avatar 'Rig' has 5 nodes"
expect "holding Rig"
grep -q "can not be used" "$log" && fail "the avatar was refused"
echo "OK"
