#!/usr/bin/env bash
# A game whose scripts use the application, scene, preference, resource and
# log calls: played twice in batch mode in one home, the second run reads
# the score the first one saved. Each effect is a log line; both runs quit
# with exit code 0.
#   PlayBindingsGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

build_game "$builder" "$description" "$player"

play() {
  log="$work/player-$1.log"
  "$work/game/QueltPlayer" -batchmode -logfile "$log" &
  wait_for_player "$!"
  [ "$rc" -eq 0 ] || fail "run $1: exit code $rc"
  grep -q "^text Welcome to the second level$" "$log" || fail "run $1: no text asset line"
  grep -q "^scene Second with 2 roots$" "$log" || fail "run $1: no scene line"
  # The score, text and scene lines, heard before the handler goes.
  grep -q "^heard 3 entries$" "$log" || fail "run $1: no count of the log entries"
}

play 1
grep -q "^previous score -1$" "$log" || fail "run 1: no first score line"
play 2
grep -q "^previous score 10$" "$log" || fail "run 2: the saved score was not read"
echo "OK"
