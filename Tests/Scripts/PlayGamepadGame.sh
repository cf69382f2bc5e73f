#!/usr/bin/env bash
# A game whose script logs what it reads of its first game controller,
# played in a window on a private X server with a recorded Xbox 360 pad fed
# to the player (QUELT_JOYSTICK_RECORDING names an evemu recording: the
# device is there from the start, its events play from its first read, and
# it is unplugged after the last). The log must show "joystick button 0"
# held with the stick's "Horizontal" axis at 1, both let go, and the
# disconnect.
#   PlayGamepadGame.sh BUILDER PLAYER DESCRIPTION WORK RECORDING
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work_base="$4"
recording="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/PlayerRun.sh"
again_under_xvfb 1280x1024x24 "$@"
require_program xdotool
own_work_folder "$work_base"
log="$work/player.log"

build_game_in_work "$builder" "$description" "$player" --windowed

QUELT_JOYSTICK_RECORDING="$recording" "$work/QueltPlayer" -logfile "$log" -screen-fullscreen 0 -screen-width 320 \
  -screen-height 240 >"$work/out.txt" 2>&1 &
pid=$!

wait_for() { wait_for_log_line "$pid" "$1" 300; }
wait_for '^Pad [0-9]+ '
window=$(xdotool search --onlyvisible --name '.+' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window on the display"
# The controller is read while the window has the focus.
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
wait_for 'Joystick disconnected \("Microsoft X-Box 360 pad"\)\.'
xdotool key Escape
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"

grep -q '^Pad [0-9]* b0=False x=0 names=Microsoft X-Box 360 pad$' "$log" ||
  fail "no update saw the controller at rest under its name"
grep -q '^Pad [0-9]* b0=True x=1 names=Microsoft X-Box 360 pad$' "$log" ||
  fail "no update saw button 0 held and the stick full right"
# After the press, both let go again before the controller goes.
awk '/^Pad [0-9]+ b0=True x=1 / { held = 1 } held && /^Pad [0-9]+ b0=False x=0 names=Microsoft/ { released = 1 }
     END { exit released ? 0 : 1 }' "$log" || fail "no update saw the button and stick let go"
echo "OK"
