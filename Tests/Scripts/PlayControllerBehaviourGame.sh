#!/usr/bin/env bash
# A described two-state controller ("Idle" -> "Move" on the bool "go") with a
# C# state machine behaviour on "Move", played by an Animator in batch mode:
# a script sets "go" on the Animator after frame 10, and the behaviour logs
# "enter Move" with the frame it runs in, once, after the script's line.
# Exit code 0.
#   PlayControllerBehaviourGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

build_game "$builder" "$description" "$player"
play_in_batch_mode
[ "$rc" -eq 0 ] || fail "exit code $rc"
set_line=$(grep -n "^go set at frame " "$log" | head -1)
[ -n "$set_line" ] || fail "the script did not set the parameter"
set_frame=${set_line##* }
[ "$set_frame" -gt 10 ] || fail "the parameter was set at frame $set_frame"
enters=$(grep -c "^enter Move " "$log")
[ "$enters" -eq 1 ] || fail "$enters enter lines"
enter_line=$(grep -n "^enter Move " "$log")
enter_frame=$(echo "$enter_line" | sed -E 's/^[0-9]+:enter Move ([0-9]+) .*/\1/')
[ "$enter_frame" -ge "$set_frame" ] || fail "entered at frame $enter_frame, before frame $set_frame"
[ "${enter_line%%:*}" -gt "${set_line%%:*}" ] || fail "entered before the parameter was set"
# Layer 0, and the state info of "Move" (the CRC-32 of its name, signed).
move_hash=$(python3 -c 'import zlib; h = zlib.crc32(b"Move"); print(h - (1 << 32) if h >= 1 << 31 else h)')
echo "$enter_line" | grep -q " layer 0 state $move_hash\$" || fail "wrong arguments: $enter_line"
grep -q "^exit Move" "$log" && fail "Move was left"
echo "OK"
