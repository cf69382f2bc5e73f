#!/usr/bin/env bash
# A game whose script logs each Update what it reads of the keyboard and
# mouse, played in a window on a private X server while xdotool moves the
# pointer, clicks, and holds Space and the right arrow; the log must show
# each, the "Horizontal" axis rising towards 1 at its sensitivity, the
# pointer's y counted from the bottom of the view and the device's own motion
# as the mouse delta.
#   PlayInputGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work_base="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/PlayerRun.sh"
again_under_xvfb 1280x1024x24 "$@"
require_program xdotool
own_work_folder "$work_base"
log="$work/player.log"

build_game_in_work "$builder" "$description" "$player" --windowed

"$work/QueltPlayer" -logfile "$log" -screen-fullscreen 0 -screen-width 320 -screen-height 240 >"$work/out.txt" 2>&1 &
pid=$!

# The line count of the log so far; the next steps wait for new updates.
updates_so_far() { count_log_lines '^Input [0-9]* '; }
wait_for_updates() { wait_for_log_lines "$pid" '^Input [0-9]* ' $(($(updates_so_far) + $1)) 200; }
wait_for_updates 1

window=$(xdotool search --onlyvisible --name '.+' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window on the display"
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
wait_for_updates 2

# Client (100, 50) of a 320 x 240 view is (100, 240 - 50 - 1) for scripts.
xdotool mousemove --window "$window" 100 50
wait_for_updates 3
xdotool mousedown 1
wait_for_updates 3
xdotool mouseup 1
wait_for_updates 3
# The device's own motion, 10 counts right and 4 down, is a mouse delta of
# (5, -2): halved, y pointing up. The mouse axes scale it by their
# sensitivity of 0.1, raw or not. The pointer waits at the screen's right
# edge, outside the window, where it cannot follow the device to the right.
xdotool mousemove 1279 500
wait_for_updates 2
xdotool mousemove_relative -- 10 4
wait_for_updates 3
marker=$(updates_so_far)
xdotool keydown space keydown Right
# At sensitivity 3 the axis takes a third of a second to reach 1.
sleep 0.6
wait_for_updates 3
xdotool keyup space keyup Right
wait_for_updates 3
xdotool key Escape
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"

grep -q ' pos=100,189 ' "$log" || fail "no update saw the pointer at (100, 189)"
grep -q ' mouse0=True ' "$log" || fail "no update saw mouse button 0"
grep -q '^Input [0-9]* space=True ' "$log" || fail "no update saw Space held"
grep -q ' mx=0.5 my=-0.2$' "$log" || fail "no update saw the mouse delta (5, -2) on the mouse axes"

# While the right arrow is held the axis moves up by dt x 3 each update
# (sensitivity 3), never down, and reaches 1.
awk -v from="$marker" '
  /^Input [0-9]+ / {
    n = $2; if (n <= from) next
    for (i = 3; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
    if (v["space"] != "True") { if (started) done = 1; next }
    started = 1
    if (done) next
    axis = v["axis"] + 0; dt = v["dt"] + 0
    want = previous + 3 * dt; if (want > 1) want = 1
    # Values are logged to six places.
    if (seen && (axis < previous - 0.00001 || axis > want + 0.0001)) { print "update " n ": axis " axis " after " previous " with dt " dt; bad = 1 }
    previous = axis; seen = 1
    if (axis >= 0.9999) top = 1
  }
  END { if (!seen) { print "no update with the keys held"; exit 1 } if (!top) { print "the axis never reached 1"; exit 1 } exit bad }
' "$log" >"$work/axis.txt" || fail "$(cat "$work/axis.txt")"
echo "OK"
