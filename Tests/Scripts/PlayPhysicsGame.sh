#!/usr/bin/env bash
# A game whose physics settings give the scene a gravity of (0, -5, 0): its
# script logs Physics.gravity, sets another and logs that, and the physics
# step runs in the fixed steps. Batch mode; exit code 0.
#   PlayPhysicsGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"
expect() {
  grep -qxE "$1" "$log" || fail "no line: $1"
}
expect "gravity 0.00 -5.00 0.00"
expect "gravity set 1.00 -2.00 0.00"
expect "fixed step"
grep -q "Couldn't load physics" "$log" && fail "the kit did not start"
echo "OK"
