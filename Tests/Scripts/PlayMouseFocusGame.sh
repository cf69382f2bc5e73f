#!/usr/bin/env bash
# A game whose collider script logs each mouse message it receives, a frame
# at a time, and whose camera script logs each focus and pause message,
# played in a window on a private X server while xdotool moves the real
# pointer, presses and releases the first button and moves the keyboard
# focus away and back. A second collider lies in front of the first on a
# layer the camera does not see: it never gets a message; one that only a
# camera drawn later sees takes the pointer where it covers the first; a 2D
# collider gets its own.
#   PlayMouseFocusGame.sh BUILDER PLAYER DESCRIPTION WORK [OPTION...]
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work_base="$4"
shift 4
options=("$@")
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/PlayerRun.sh"
again_under_xvfb 1280x1024x24 "$builder" "$player" "$description" "$work_base" "${options[@]}"
require_program xdotool
require_program xwininfo
own_work_folder "$work_base"
log="$work/player.log"

build_game_in_work "$builder" "$description" "$player" --windowed
# The player asks for mouse messages only in games whose scripts take them.
uses_mouse_events() {
  "$builder" dump "$1/globalgamemanagers" | sed -n 's/^ *usesOnMouseEvents (bool) = //p'
}
[ "$(uses_mouse_events "$work/QueltPlayer_Data")" = true ] || fail "the build settings do not ask for mouse messages"
mkdir -p "$work/plain"
cp "$(dirname "$description")/FocusLogger.cs" "$work/plain/"
cat >"$work/plain/Game.json" <<'JSON'
{"scenes": [{"name": "Start", "objects": [{"name": "Main Camera", "components": [
   {"class": "Camera"}, {"class": "MouseFocusGame.FocusLogger"}]}]}],
 "scripts": ["FocusLogger.cs"]}
JSON
"$builder" build "$work/plain/Game.json" "$work/plain/Data" >"$work/plain/build.log" 2>&1 ||
  { cat "$work/plain/build.log"; fail "the game without mouse messages did not build"; }
# (A builder without the managed runtime can not ask, and keeps them on.)
if [ -z "${QUELT_BUILDER_WITHOUT_SCRIPT_RUNTIME:-}" ]; then
  [ "$(uses_mouse_events "$work/plain/Data")" = false ] || fail "a game without mouse messages asks for them"
fi

# The pointer waits where the window opens: X then also reports the focus
# following the pointer, which must change nothing.
xdotool mousemove 100 100
"$work/QueltPlayer" -logfile "$log" -screen-fullscreen 0 -screen-width 320 -screen-height 240 "${options[@]}" \
  >"$work/out.txt" 2>&1 &
pid=$!

frames_so_far() { count_log_lines '^Frame [0-9]* '; }
wait_for_frames() { wait_for_log_lines "$pid" '^Frame [0-9]* ' $(($(frames_so_far) + $1)) 300; }
wait_for_frames 1

window=$(xdotool search --onlyvisible --name '.+' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window on the display"
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
wait_for_frames 3

# The target, 4 x 4 units at 10 from a 60-degree camera, covers the middle
# 84 pixels of the 240 rows: the window's centre is on it, a corner is not.
on() { xdotool mousemove --window "$window" 160 120; wait_for_frames 3; }
off() { xdotool mousemove --window "$window" 20 20; wait_for_frames 3; }
down() { xdotool mousedown 1; wait_for_frames 3; }
up() { xdotool mouseup 1; wait_for_frames 3; }

off
grep '^Frame ' "$log" | tail -n 1 | grep -q ' ray=none$' || fail "a ray from the corner hits something"
on
grep '^Frame ' "$log" | tail -n 1 | grep -q ' ray=Target$' || fail "a ray from the centre misses the target"
# A click on the target.
down
up
off
# Pressed beside it, released on it: no click.
down
on
up
off
# Pressed on it, released beside it: up without a click.
on
down
off
up
# Where the top camera's collider covers the target, the top camera's hit
# stands.
on
front() { xdotool mousemove --window "$window" 194 120; wait_for_frames 3; }
front
down
up
on
off
# A 2D collider has the pointer beside the 3D ones.
xdotool mousemove --window "$window" 87 120
wait_for_frames 3
down
up
off

# The keyboard focus goes to the root window and comes back.
marker=$(count_log_lines '^Focus ')
xdotool windowfocus "$root" >/dev/null 2>&1
wait_for_log_lines "$pid" '^Focus ' $((marker + 1)) 300
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
wait_for_log_lines "$pid" '^Focus ' $((marker + 2)) 300
wait_for_frames 3
xdotool key Escape
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"

! grep -q '^Mouse Hidden' "$log" || fail "the collider on a layer the camera does not see got: $(grep '^Mouse Hidden' "$log" | head -n 1)"
# Each frame's messages, repeats of a frame's list folded.
got=$(grep '^Mouse Target ' "$log" | sed 's/^Mouse Target //' | uniq | paste -sd '|')
want="Enter Over|Over|Down Over|Drag Over|UpAsButton Up Over|Over|Exit"
want+="|Enter Over|Over|Exit"
want+="|Enter Over|Over|Down Over|Drag Over|Drag Exit|Drag|Up"
want+="|Enter Over|Over|Exit|Enter Over|Over|Exit"
[ "$got" = "$want" ] || fail "the target's messages were
  $got
not
  $want"
got=$(grep '^Mouse Front ' "$log" | sed 's/^Mouse Front //' | uniq | paste -sd '|')
want="Enter Over|Over|Down Over|Drag Over|UpAsButton Up Over|Over|Exit"
[ "$got" = "$want" ] || fail "the top camera's collider's messages were
  $got
not
  $want"
got=$(grep '^Mouse Flat ' "$log" | sed 's/^Mouse Flat //' | uniq | paste -sd '|')
[ "$got" = "$want" ] || fail "the 2D collider's messages were
  $got
not
  $want"

# At start one pause message and one focus message, then the focus change
# and, as the game does not run in the background, a pause and a resume.
# The player shows its window, and so activates it, after the start-up
# messages: that activation repeats the start-up focus line, which alone is
# folded.
got=$(grep -E '^(Focus|Pause) ' "$log" | sed 's/ frame .*//' | paste -sd '|' | sed 's/^Pause False|Focus True|Focus True|/Pause False|Focus True|/')
want="Pause False|Focus True|Focus False|Pause True|Pause False|Focus True"
[ "$got" = "$want" ] || fail "the focus and pause messages were
  $got
not
  $want"
echo "OK"
