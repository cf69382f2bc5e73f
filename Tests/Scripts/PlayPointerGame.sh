#!/usr/bin/env bash
# A game whose script logs where the pointer is for scripts and sets the
# cursor's lock on L (locked), C (confined) and N (free), played on a private
# X server while xdotool moves and clicks the real pointer.
#   letterbox: 640 x 360 full screen on a 1024 x 768 screen: the image is
#     shown in a view with bars above and below; clicks at known screen
#     points must reach the script where the view's own mapping puts them
#     (computed here from the screen and render sizes).
#   lock: windowed; the window names its process, machine and class;
#     Locked holds the pointer at the window's centre, Confined inside the
#     window, None lets it go; focus loss and quitting let it go.
#   PlayPointerGame.sh BUILDER PLAYER DESCRIPTION WORK MODE
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work_base="$4"
mode="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/PlayerRun.sh"
case "$mode" in
  letterbox) again_under_xvfb 1024x768x24 "$@" ;;
  *) again_under_xvfb 1280x1024x24 "$@" ;;
esac
require_program xdotool
require_program xwininfo
own_work_folder "$work_base-$mode"
log="$work/player.log"

build_game_in_work "$builder" "$description" "$player" --windowed

case "$mode" in
  letterbox) size=(-screen-fullscreen 1 -screen-width 640 -screen-height 360) ;;
  *) size=(-screen-fullscreen 0 -screen-width 320 -screen-height 240) ;;
esac
"$work/QueltPlayer" -logfile "$log" "${size[@]}" >"$work/out.txt" 2>&1 &
pid=$!

# Waits for n more lines matching the pattern than the count given (or than
# there are now).
wait_for_more() {
  local pattern="$1" more="$2" from="${3:-}"
  [ -n "$from" ] || from=$(count_log_lines "$pattern")
  wait_for_log_lines "$pid" "$pattern" $((from + more)) 300
}
wait_for_updates() { wait_for_more '^Pointer [0-9]* ' "$1"; }
# Waits until the newest update reports the lock state.
wait_for_lock() {
  for _ in $(seq 1 300); do
    [ "$(grep '^Pointer [0-9]* ' "$log" | tail -n 1 | sed 's/.* lock=//')" = "$1" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the player ended before lock=$1"
    sleep 0.05
  done
  fail "the script never reported lock=$1"
}
pointer_at() {
  xdotool getmouselocation 2>/dev/null | sed -n 's/^x:\([0-9-]*\) y:\([0-9-]*\) .*/\1,\2/p'
}
expect_pointer() {
  local at
  at=$(pointer_at)
  [ "$at" = "$1" ] || fail "$2: the pointer is at $at, not $1"
}

wait_for_updates 1
window=$(xdotool search --onlyvisible --name '.+' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window on the display"
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
wait_for_updates 2

if [ "$mode" = "letterbox" ]; then
  grep -q ' screen=640x360 full=True ' "$log" || fail "the game did not start at 640 x 360 full screen"
  # Where the script must see a click at screen point (x, y): the image
  # keeps its aspect inside the 1024 x 768 monitor, centred, and the view's
  # pixels are scaled to the render size; y counts from the bottom row, and
  # a point in a bar is clamped to the view's edge (0 .. W, 0 .. H).
  expected() {
    python3 - "$1" "$2" <<'EOF'
import math, sys
x, y = int(sys.argv[1]), int(sys.argv[2])
monitor_w, monitor_h, w, h = 1024, 768, 640, 360
view_h = round(monitor_w * h / w)
view_w = monitor_w
top, left = (monitor_h - view_h) // 2, 0
gx = math.floor((x - left) * w / view_w + 0.5)
gy = math.floor((y - top) * h / view_h + 0.5)
print("%d,%d" % (min(max(gx, 0), w), min(max(h - gy - 1, 0), h)))
EOF
  }
  for point in "0 100" "512 96" "1023 671" "512 10" "1000 700" "300 400"; do
    set -- $point
    want=$(expected "$1" "$2")
    xdotool mousemove "$1" "$2"
    wait_for_updates 2
    clicks=$(count_log_lines '^Click ')
    xdotool click 1
    wait_for_more '^Click ' 1 "$clicks"
    got=$(grep '^Click ' "$log" | tail -n 1 | sed 's/^Click //')
    [ "$got" = "$want" ] || fail "a click at screen ($1, $2) reached the script at $got, not $want"
  done
  xdotool key Escape
  wait_for_player "$pid"
  [ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"
  echo "OK"
  exit 0
fi

# Window managers and pid-based tools find the window by its process, its
# machine and its class.
if command -v xprop >/dev/null; then
  identity=$(xprop -id "$window" _NET_WM_PID WM_CLIENT_MACHINE WM_CLASS)
  echo "$identity" | grep -qx "_NET_WM_PID(CARDINAL) = $pid" || fail "the window's process is not the player's: $identity"
  echo "$identity" | grep -qF "WM_CLIENT_MACHINE(STRING) = \"$(hostname)\"" || fail "no machine name: $identity"
  echo "$identity" | grep -qF 'WM_CLASS(STRING) = "QueltPlayer", "QueltWndClass"' || fail "no window class: $identity"
fi

# The window's rectangle on the screen.
geometry=$(xwininfo -id "$window")
wx=$(echo "$geometry" | sed -n 's/.*Absolute upper-left X: *\([0-9-]*\).*/\1/p')
wy=$(echo "$geometry" | sed -n 's/.*Absolute upper-left Y: *\([0-9-]*\).*/\1/p')
ww=$(echo "$geometry" | sed -n 's/.*Width: *\([0-9]*\).*/\1/p')
wh=$(echo "$geometry" | sed -n 's/.*Height: *\([0-9]*\).*/\1/p')
[ -n "$wx" ] && [ -n "$wh" ] || fail "no geometry for the window: $geometry"
centre="$(((wx + wx + ww) / 2)),$(((wy + wy + wh) / 2))"
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')

xdotool mousemove $((wx + 10)) $((wy + 10))
xdotool key l
wait_for_lock Locked
expect_pointer "$centre" "locked"
xdotool mousemove 5 5
wait_for_updates 2
expect_pointer "$centre" "locked, after a move to (5, 5)"
xdotool mousemove_relative -- 40 30
wait_for_updates 2
expect_pointer "$centre" "locked, after a relative move"

xdotool key c
wait_for_lock Confined
xdotool mousemove 1279 1023
wait_for_updates 2
expect_pointer "$((wx + ww - 1)),$((wy + wh - 1))" "confined, after a move to the screen's far corner"
xdotool mousemove 1279 $((wy + 7))
wait_for_updates 2
expect_pointer "$((wx + ww - 1)),$((wy + 7))" "confined, after a move far to the right"
xdotool mousemove $((wx + 12)) $((wy + 9))
wait_for_updates 2
expect_pointer "$((wx + 12)),$((wy + 9))" "confined, after a move inside the window"

# A point outside the window (it starts at the screen's top left).
outside="$((wx + ww + 100)),$((wy + wh + 100))"
xdotool key n
wait_for_lock None
xdotool mousemove $((wx + ww + 100)) $((wy + wh + 100))
wait_for_updates 2
expect_pointer "$outside" "free"

# Losing the focus lets the pointer go, and the script sees the lock gone.
xdotool mousemove $((wx + 10)) $((wy + 10))
xdotool key l
wait_for_lock Locked
expect_pointer "$centre" "locked again"
xdotool windowfocus "$root" >/dev/null 2>&1
wait_for_lock None
xdotool mousemove $((wx + ww + 100)) $((wy + wh + 100))
expect_pointer "$outside" "after the focus went to the root window"

# So does quitting while locked.
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
xdotool mousemove $((wx + 10)) $((wy + 10))
xdotool key l
wait_for_lock Locked
expect_pointer "$centre" "locked before quitting"
xdotool key Escape
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"
xdotool mousemove $((wx + ww + 100)) $((wy + wh + 100))
expect_pointer "$outside" "after the player quit"
echo "OK"
