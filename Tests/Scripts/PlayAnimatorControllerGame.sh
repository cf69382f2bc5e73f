#!/usr/bin/env bash
# A game whose scene holds a described two-state animator controller through
# a script's field: the player loads the controller with the scene, its test
# hook logs the layer, state and parameter names it finds through the
# controller's table of strings, and the script names it. Batch mode; exit
# code 0.
#   PlayAnimatorControllerGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
QUELT_TEST_LOG_CONTROLLERS=1 play_in_batch_mode
expect() {
  grep -qxF "$1" "$log" || fail "no line: $1"
}
# Names and parameter types as the description gives them (float 1, trigger 9).
expect "Animator controller 'Locomotion' layer 0 'Base Layer'"
expect "Animator controller 'Locomotion' layer 0 state 0 'Idle'"
expect "Animator controller 'Locomotion' layer 0 state 1 'Walk'"
expect "Animator controller 'Locomotion' parameter 0 'Speed' type 1"
expect "Animator controller 'Locomotion' parameter 1 'Jump' type 9"
expect "holding Locomotion"
grep -q "can not be used" "$log" && fail "the controller was refused"
echo "OK"
