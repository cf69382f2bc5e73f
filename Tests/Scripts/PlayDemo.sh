#!/usr/bin/env bash
# Plays the demo game as Tools/play.sh does (the player beside its demo data
# folder, in batch mode) and checks its log: the script's life cycle in
# order, then OnApplicationQuit, the script's field values as the demo's
# description set them, and exit code 0.
#   PlayDemo.sh PLAYER quit WORK   the script quits at its tenth Update
#   PlayDemo.sh PLAYER term WORK   SIGTERM after the first Update
#   PlayDemo.sh PLAYER int WORK    SIGINT after the first Update
# Further arguments go to the player.
set -uo pipefail
player="$1"
mode="$2"
work="$3"
shift 3
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

"$player" -batchmode -logfile "$log" "$@" &
pid=$!
[ "$mode" = quit ] || signal_after_first_update "$pid" "$mode"
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc"

# The script's lines, in the order they were logged.
lines=$(grep -oE "^(Awake|OnEnable|Start|Update [0-9]+|OnApplicationQuit)\b" "$log" | tr '\n' ',')
if [ "$mode" = quit ]; then
  expected="Awake,OnEnable,Start,"
  for i in $(seq 1 10); do expected+="Update $i,"; done
  expected+="OnApplicationQuit,"
  [ "$lines" = "$expected" ] || fail "lines: $lines"
  # The script's fields as the description set them (a builder without the
  # managed runtime writes none).
  if [ -z "${QUELT_DEMO_WITHOUT_SCRIPT_FIELDS:-}" ]; then
    for field in "speed = 2.5" "greeting = Hello from the description" "spawnPoint = 1 2.5 -3" "target = Transform"; do
      grep -qx "Field $field" "$log" || fail "no line \"Field $field\""
    done
  fi
else
  [[ "$lines" =~ ^Awake,OnEnable,Start,Update\ 1,(Update\ [0-9]+,)*OnApplicationQuit,$ ]] || fail "lines: $lines"
  [[ "$lines" == *"Update 10,"* ]] && fail "the signal came too late: $lines"
fi
echo "OK: $lines"
