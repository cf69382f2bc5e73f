#!/usr/bin/env bash
# A windowed game on a private X server, played as a second screen by the
# host emulator (quelt_nscreen_host, a process of its own that makes the
# channel and starts the player with -nscreenid). The host checks the
# captures (every fourth byte 255, the camera's colour, nothing past the
# rectangle), that its key events, an oversized count and its reset are
# taken, and that a request larger than the pixel area leaves it unwritten;
# it ends the game with q. The player's log must show the window at the
# host's 320 x 200, x then y held, both let go by the reset, the refused
# 1600 x 900 capture and the quit.
#   PlayNScreenHostGame.sh BUILDER PLAYER DESCRIPTION WORK HOST
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
again_under_xvfb 2048x1536x24 "$@"
host="$5"
own_work_folder "$4"
log="$work/player.log"
build_game_in_work "$1" "$3" "$2" --windowed

timeout -s KILL 150 "$host" 320 200 64 128 191 "$work/QueltPlayer" -logfile "$log" -screen-fullscreen 0 \
  -screen-width 640 -screen-height 480 >"$work/host.txt" 2>&1
host_rc=$?
cat "$work/host.txt"
[ "$host_rc" -eq 0 ] || fail "the host emulator's exit code is $host_rc"

updates() { grep "^nscreen update " "$log" | cut -d' ' -f4-; }
# The states in order, each once: the host's size, x, then y too, the reset,
# then the oversized size.
updates | awk '
  $0 == "screen 320 200 x False y False" && step == 0 { step = 1; next }
  $0 == "screen 320 200 x True y False" && step == 1 { step = 2; next }
  $0 == "screen 320 200 x True y True" && step == 2 { step = 3; next }
  $0 == "screen 320 200 x False y False" && step == 3 { step = 4; next }
  $0 == "screen 1600 900 x False y False" && step == 4 { step = 5; next }
  END { exit step != 5 }' || { updates; fail "the game did not see the host's size, keys and reset in order"; }
grep -q "^NScreenBridge: a 1600 x 900 capture does not fit the shared pixel area$" "$log" ||
  fail "the oversized capture was not refused"
grep -q "^nscreen q quits at " "$log" || fail "q did not end the game"
echo "OK"
