#!/usr/bin/env bash
# A game whose OnGUI draws a box, a button, a label, a toggle, laid-out
# controls and a window and logs the events it sees, played in a window on a
# private X server while xdotool clicks and drags: each repaint is a layout
# pass then a repaint pass, the controls get the same IDs (1 to 6: the
# script's first, the box, the button, the toggle, the laid-out button, the
# last) in every pass, the GUI state starts each pass over, a click on the
# button logs "IMGUI button clicked" once, a press released outside it logs
# nothing, and a drag on the window's strip moves the window.
#   PlayIMGUIGame.sh BUILDER PLAYER DESCRIPTION WORK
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

build_game_in_work "$builder" "$description" "$player"

"$work/QueltPlayer" -logfile "$log" -screen-fullscreen 0 -screen-width 320 -screen-height 240 >"$work/out.txt" 2>&1 &
pid=$!

wait_for() { wait_for_log_lines "$pid" "$1" "$2" 200; }
wait_for '^OnGUI 6 ' 1

window=$(xdotool search --onlyvisible --name '.+' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window on the display"
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
# The button covers (20, 40) to (100, 64).
xdotool mousemove --window "$window" 50 50
sleep 0.3
xdotool mousedown 1
wait_for '^Input .* MouseDown ' 1
xdotool mouseup 1
wait_for '^IMGUI button clicked' 1
xdotool mousedown 1
wait_for '^Input .* MouseDown ' 2
xdotool mousemove --window "$window" 250 200
sleep 0.3
xdotool mouseup 1
wait_for '^Input .* MouseUp ' 2
# The window's drag strip covers (120, 20) to (270, 40): drag it by (30, 30).
xdotool mousemove --window "$window" 130 30
sleep 0.3
xdotool mousedown 1
wait_for '^Window 7 MouseDown ' 1
xdotool mousemove --window "$window" 145 45
sleep 0.2
xdotool mousemove --window "$window" 160 60
sleep 0.3
xdotool mouseup 1
wait_for '^window at 150,50$' 1
sleep 0.3
xdotool key Escape
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc"

grep -E "^OnGUI [0-9]+ " "$log" >"$work/passes"
awk '
  { n = $2; type = $3
    want = (n % 2 == 1) ? "Layout" : "Repaint"
    if (type != want) { print "pass " n " saw " type ", expected " want; bad = 1 }
    if ($4 != "raw=" want) { print "pass " n " raw " $4; bad = 1 }
    if ($5 != "ids=1,6") { print "pass " n " " $5; bad = 1 }
    if ($6 != "clicked=False" || $7 != "hot=0" || $8 != "enabled=True" || $9 != "color=1,1" || $10 != "depth=1") {
      print "pass " n ": " $0; bad = 1 } }
  END { if (NR < 6) { print NR " passes"; bad = 1 } exit bad }' "$work/passes" || fail "GUI passes differ"
[ "$(count_log_lines '^IMGUI button clicked')" -eq 1 ] || fail "not exactly one click: $(grep '^Input' "$log")"
# The pointer at (50, 50) in the window is Input.mousePosition (50, 189) in a
# 240-high screen; the event's y is the height minus that: 51. The used
# mouse down hands out -1 for the control after the button.
grep -qE "^Input [0-9]+ MouseDown raw=Used ids=1,-1 clicked=False hot=3 .* at=50,51$" "$log" ||
  fail "no mouse down used by the button (ID 3) at (50, 51) in GUI space"
grep -qE "^Input [0-9]+ MouseUp raw=Used ids=1,-1 clicked=False hot=0 .* at=250,201$" "$log" ||
  fail "no release outside the button"
# The built-in skin's button pads its content by 6 left and right.
grep -qE "^empty size 12,[0-9.]+$" "$log" || fail "no empty size line: $(grep '^empty size' "$log")"
grep -q "GUIContent is null. Use GUIContent.none." "$log" || fail "no warning for a null content"
grep -qx "window rect 120,20,150,100" "$log" || fail "no window at its declared rect"
# Inside the window the mouse is in the window's own coordinates.
grep -qE "^Window 7 MouseDown at=10,11$" "$log" || fail "the window did not get the press at (10, 11)"
grep -q "^Input .* MouseDown .* at=130,31$" "$log" && fail "the script saw the press the window used"
# Scripts get the built-in game skin: its label's light text, its box's texture.
grep -qx "text colour 0.9,1 background False" "$log" || fail "no built-in skin: $(grep '^text colour' "$log")"
# The caret blinks every 530 ms: 1000 / 530 blinks a second.
grep -qx "flash speed 1.886792" "$log" || fail "no cursor flash speed"
# The built-in skin table: the game skin first, the other three entries empty.
grep -qx "builtin skins current null null null null font Arial.ttf" "$log" ||
  fail "no built-in skin table: $(grep '^builtin skins' "$log")"
grep -qx "permanent ids differ by 1 modal False" "$log" || fail "no permanent IDs"
grep -qx "state 8: ArgumentException Style state index 8 is outside 0 to 7" "$log" || fail "state 8 was not refused"
# Two laid-out controls of empty content: the first at the top, the second
# below it by the larger of the facing margins (4), both of the empty line's
# height 24.625 rounded up to 25: 29 - 24.625 and 25 - 24.625.
grep -qx "laid out 0 4.375 0.375" "$log" || fail "no laid-out rects: $(grep '^laid out' "$log")"
echo "ok"
