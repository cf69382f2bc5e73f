#!/usr/bin/env bash
# Builds a game from its description with the game builder, places a copy of
# the player beside it and plays it in batch mode, then checks the scripts'
# lines in the log: every Awake before any Start, every Start before any
# Update, each script's Updates counting up, and exit code 0.
#   PlayDescription.sh BUILDER PLAYER DESCRIPTION WORK FRAMES SCRIPT...
# FRAMES: the Update lines each script logs before the game quits.
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
frames="$5"
shift 5
scripts=("$@")
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

"$builder" build "$description" "$work/QueltPlayer_Data" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the game builder failed"; }
# A copy, since the player finds its data folder beside its own file.
place_player "$player" "$work/QueltPlayer" || fail "could not copy the player"

"$work/QueltPlayer" -batchmode -logfile "$log" &
pid=$!
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc"

names=$(IFS='|'; echo "${scripts[*]}")
lines=$(grep -oE "^($names) (Awake|Start|Update [0-9]+)\b" "$log" | tr '\n' ',')
expected=""
for phase in Awake Start; do
  for script in "${scripts[@]}"; do expected+="$script $phase,"; done
done
for i in $(seq 1 "$frames"); do
  for script in "${scripts[@]}"; do expected+="$script Update $i,"; done
done
[ "$lines" = "$expected" ] || fail "lines: $lines
expected: $expected"
echo "OK: $lines"
