#!/usr/bin/env bash
# A described game whose scripts log their figures as checks ("check <name>
# = <value>", Tools/GameBuilder/TestGames/Checked/Check.cs): built, played to
# its own quit (exit code 0), and every check compared with the values that
# the game's models compute on their own (Tests/Scripts/GameModels/<game>/
# *.py). A game whose model folder holds a file "windowed" draws what it
# checks (its GUI, say): it is played in a 640x480 window on a private X
# server; every other game in batch mode. A file "arguments" there adds its
# words to the windowed player's command line, each line of a file
# "log-contains" must appear in the player's log and no line of a file
# "log-lacks" may.
#   PlayCheckedGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
game="$(basename "$3" .json)"
windowed=""
[ -f "$here/GameModels/$game/windowed" ] && windowed=1

if [ -n "$windowed" ] && [ -z "${QUELT_CHECKED_GAME_INSIDE_X:-}" ]; then
  command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (Tools/install-dependencies.sh installs it)"; exit 1; }
  export QUELT_CHECKED_GAME_INSIDE_X=1
  exec bash "$here/WithXvfb.sh" 1280x1024x24 bash "$here/PlayCheckedGame.sh" "$@"
fi

source "$here/PlayerRun.sh"
own_work_folder "$4"
log="$work/player.log"
if [ -n "$windowed" ]; then
  "$1" build "$3" "$work/game/QueltPlayer_Data" --windowed >"$work/build.out" 2>"$work/build.err" ||
    { cat "$work/build.out" "$work/build.err"; fail "the game builder failed"; }
  place_player "$2" "$work/game/QueltPlayer" || fail "could not copy the player"
  extra=()
  [ -f "$here/GameModels/$game/arguments" ] && read -r -a extra <"$here/GameModels/$game/arguments"
  "$work/game/QueltPlayer" -logfile "$log" -screen-fullscreen 0 -screen-width 640 -screen-height 480 "${extra[@]}" &
  wait_for_player "$!"
  [ "$rc" -eq 0 ] || fail "exit code $rc"
else
  build_game "$1" "$3" "$2"
  play_in_batch_mode
fi
models=("$here/GameModels/$game"/*.py)
[ -f "${models[0]}" ] || fail "no model of $game in $here/GameModels/$game"
python3 "$here/CompareChecks.py" "$log" "${models[@]}" || fail "the checks differ from the models"
if [ -f "$here/GameModels/$game/log-contains" ]; then
  while IFS= read -r line; do
    grep -qF -- "$line" "$log" || fail "the log lacks: $line"
  done <"$here/GameModels/$game/log-contains"
fi
if [ -f "$here/GameModels/$game/log-lacks" ]; then
  while IFS= read -r line; do
    ! grep -qF -- "$line" "$log" || fail "the log holds: $(grep -F -- "$line" "$log" | head -1)"
  done <"$here/GameModels/$game/log-lacks"
fi
echo "OK"
