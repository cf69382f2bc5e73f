#!/usr/bin/env bash
# A game whose description lists two prefabs under resource paths (an enemy
# of three objects with a collider, a light and a script, and a coin), and
# whose script loads them with Resources.Load, by generic type and by a
# System.Type, spawns three enemies and a coin, and logs what it got
# (Tools/GameBuilder/TestGames/ResourcePrefab). The places below follow from
# the description's positions and the spawn points.
#   PlayResourcePrefabGame.sh BUILDER PLAYER GAMEFOLDER WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$1" "$2" "$3" "$4"
expect_log_line "loaded Grunt, by type the same True"
expect_log_line "missing True, folder True"
expect_log_line "prefab patrol True"
for i in 0 1 2; do
  x=$((2 * i))
  expect_log_line "Grunt $i tag Enemy children 1 gun at $x.50 1.25 5.00 muzzle at $x.50 1.25 5.75 range 7.0 box 1.00 2.00 1.00"
  expect_log_line "patrol Grunt $i starts at speed 3.5 over 2 waypoints"
done
expect_log_line "coin Coin(Clone) scale 0.50 0.50 0.50 sphere True"
expect_log_line "enemies 3"
[ "$(grep -c "^patrol " "$log")" -eq 3 ] || fail "the prefab's own script ran: $(grep "^patrol " "$log")"
echo "OK"
