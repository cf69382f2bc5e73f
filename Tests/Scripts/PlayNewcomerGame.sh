#!/usr/bin/env bash
# A newcomer's game: scripts named like the engine's managers (GameManager,
# InputManager) and a Material field set by {"asset": ...}. The build must
# print nothing at all (no warning on a good build); the game, played in
# batch mode, logs the materials its field and array hold and quits with
# exit code 0.
#   PlayNewcomerGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

# The output's parent folders do not exist yet: the builder makes them.
"$builder" build "$description" "$work/games/newcomer/QueltPlayer_Data" >"$work/build.out" 2>"$work/build.err"
code=$?
[ "$code" -eq 0 ] || { cat "$work/build.out" "$work/build.err"; fail "the game builder failed ($code)"; }
[ ! -s "$work/build.out" ] && [ ! -s "$work/build.err" ] ||
  { cat "$work/build.out" "$work/build.err"; fail "a good build printed something"; }
place_player "$player" "$work/games/newcomer/QueltPlayer" || fail "could not copy the player"

"$work/games/newcomer/QueltPlayer" -batchmode -logfile "$log" &
pid=$!
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "^GameManager look Red queue 2101, 1 spare(s), first Blue queue 2102, palette Blue Red$" "$log" || fail "no line of the materials"
grep -q "^InputManager quits after 3 frames$" "$log" || fail "no quit line"
echo "OK"
