#!/usr/bin/env bash
# A game whose scripts use the value types as game code does (operators,
# constants, the static helpers, properties, formatting), each statement
# logged as a check; played in batch mode, every check is compared with the
# value the models in ValueTypeModels/ compute on their own.
#   PlayValueTypesGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/PlayerRun.sh"
play_described_game_in_batch_mode "$@"
grep -q "^checks done$" "$log" || fail "the game did not reach its last frame"
python3 "$here/CompareChecks.py" "$log" "$here"/ValueTypeModels/*.py || fail "the checks differ from the models"
echo "OK"
