#!/usr/bin/env bash
# A described game whose scripts log their figures as checks ("check <name>
# = <value>", Tools/GameBuilder/TestGames/Checked/Check.cs): built, played in
# batch mode to its own quit (exit code 0), and every check compared with
# the values that the game's models compute on their own
# (Tests/Scripts/GameModels/<game>/*.py).
#   PlayCheckedGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
game="$(basename "$3" .json)"
source "$here/PlayerRun.sh"
play_described_game_in_batch_mode "$@"
models=("$here/GameModels/$game"/*.py)
[ -f "${models[0]}" ] || fail "no model of $game in $here/GameModels/$game"
python3 "$here/CompareChecks.py" "$log" "${models[@]}" || fail "the checks differ from the models"
echo "OK"
