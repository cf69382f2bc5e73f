#!/usr/bin/env bash
# A checked game played in batch mode where threads can not start: with
# 1 GB thread stacks under a 4 GB address-space limit only a few fit, so the
# job queues, the GI workers and others are left without theirs. The game
# still plays to its own quit, its checks as its model computes them, and
# each queue says once how many of its workers could be started.
#   PlayWithoutRoomForThreads.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
game="$(basename "$3" .json)"
source "$here/PlayerRun.sh"
build_described_game "$@"
(
  ulimit -s 1048576 && ulimit -v 4194304 || exit 99
  exec "$work/game/QueltPlayer" -batchmode -logfile "$log"
) &
wait_for_player "$!"
[ "$rc" -ne 99 ] || fail "could not set the limits"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "Failed to create thread" "$log" || fail "every thread started: the limits left room"
python3 "$here/CompareChecks.py" "$log" "$here/GameModels/$game"/*.py || fail "the checks differ from the models"
repeated=$(grep -o "^[^:]*: [0-9]* of [0-9]* worker threads could be started" "$log" | cut -d: -f1 | sort | uniq -d)
[ -z "$repeated" ] || fail "said more than once: $repeated"
echo "OK"
