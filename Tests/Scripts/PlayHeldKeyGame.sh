#!/usr/bin/env bash
# A game whose script counts the right arrow's presses and releases and its
# key events, played in a window on a private X server on the device the
# option names while xdotool holds the right arrow for 2 s, well past the
# server's auto-repeat delay (660 ms, then 25 a second): the script must see
# one press and one release, the key held in between, and the key repeat as
# key-down events alone, with one key-up event at the end.
#   PlayHeldKeyGame.sh BUILDER PLAYER DESCRIPTION WORK DEVICE-OPTION
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work_base="$4"
device="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/PlayerRun.sh"
again_under_xvfb 640x480x24 "$@"
require_program xdotool
own_work_folder "$work_base"
log="$work/player.log"

build_game_in_work "$builder" "$description" "$player" --windowed

"$work/QueltPlayer" -logfile "$log" -screen-fullscreen 0 -screen-width 320 -screen-height 240 "$device" \
  >"$work/out.txt" 2>&1 &
pid=$!
wait_for_log_line "$pid" '^HeldKey ready' 1200

window=$(xdotool search --onlyvisible --name '.+' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window on the display"
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
xdotool keydown Right
sleep 2
xdotool keyup Right
wait_for_log_line "$pid" '^HeldKey release 1 ' 400
# A late release would come within a few frames.
sleep 0.3
xdotool key Escape
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"

line=$(grep '^HeldKey quitting' "$log")
[ -n "$line" ] || fail "the script did not quit by Escape"
read -r presses releases downs ups < <(echo "$line" |
  sed -E 's/.*presses ([0-9]+) releases ([0-9]+) key down events ([0-9]+) key up events ([0-9]+).*/\1 \2 \3 \4/')
[ "$presses" -eq 1 ] || fail "$presses presses of the held key, not 1"
[ "$releases" -eq 1 ] || fail "$releases releases of the held key, not 1"
[ "$ups" -eq 1 ] || fail "$ups key-up events, not 1"
# 2 s held: the first press and some 30 repeats; a loaded server repeats
# less often, never not at all.
[ "$downs" -ge 10 ] || fail "$downs key-down events: the key did not repeat"
# Held in every update between the press and the release: at 100 frames a
# second, 2 s are far more than 20 updates even on a busy machine.
held=$(sed -nE 's/^HeldKey release 1 .* held updates ([0-9]+) .*/\1/p' "$log")
[ "${held:-0}" -ge 20 ] || fail "the key was held in ${held:-0} updates only"
echo "OK: $line"
