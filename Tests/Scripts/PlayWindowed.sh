#!/usr/bin/env bash
# Plays the demo game as Tools/play.sh does without "-batchmode": under a
# private X server (WithXvfb.sh) the player opens its window and plays until the
# script quits at its tenth Update, or until SIGINT or SIGTERM, each with exit
# code 0; without a display it stops with "Failed to create window" and exit
# code 1.
#   PlayWindowed.sh PLAYER quit|int|term|nodisplay WORK
set -uo pipefail
player="$1"
mode="$2"
work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/PlayerRun.sh"
[ "$mode" != nodisplay ] && again_under_xvfb 1280x1024x24 "$@"

# The screen options become preferences; they and the shader cache stay in
# the run's own folder.
own_work_folder "$work"
log="$work/player.log"

if [ "$mode" = nodisplay ]; then
  # Not set, and set to a server that is not there.
  for display in "" ":65531"; do
    rm -f "$log"
    if [ -z "$display" ]; then
      env -u DISPLAY "$player" -logfile "$log" >"$work/out.txt" 2>&1 &
    else
      DISPLAY="$display" "$player" -logfile "$log" >"$work/out.txt" 2>&1 &
    fi
    wait_for_player $!
    [ "$rc" -eq 1 ] || fail "exit code $rc with DISPLAY \"$display\""
    shown=$(cat "$work/out.txt" "$log" 2>/dev/null)
    grep -qF "Failed to create window" <<<"$shown" || fail "no \"Failed to create window\": $shown"
    grep -qF "start the player with -batchmode" <<<"$shown" || fail "no reason given: $shown"
    if [ -n "$display" ]; then
      grep -qF "Can not open the X display \"$display\"" <<<"$shown" || fail "the display is not named: $shown"
    fi
  done
  echo "OK: Failed to create window"
  exit 0
fi

"$player" -logfile "$log" -screen-fullscreen 0 -screen-width 640 -screen-height 480 &
pid=$!
[ "$mode" = quit ] || signal_after_first_update "$pid" "$mode"
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc"
lines=$(grep -oE "^(Awake|OnEnable|Start|Update [0-9]+|OnApplicationQuit)\b" "$log" | tr '\n' ',')
[[ "$lines" =~ ^Awake,OnEnable,Start,Update\ 1,(Update\ [0-9]+,)*OnApplicationQuit,$ ]] || fail "lines: $lines"
if [ "$mode" = quit ]; then
  [[ "$lines" == *"Update 10,OnApplicationQuit,"* ]] || fail "lines: $lines"
fi
# OpenGL Core on the window where Mesa makes a context, else the null device.
# The linked programs are kept in the game's folder below $TMPDIR, private to
# the user.
if grep -q "^OPENGL LOG: Creating OpenGL " "$log"; then
  grep -qF "NullGfxDevice:" "$log" && fail "a null device besides the OpenGL Core device"
  cache=$(find "$TMPDIR" -type d -name QueltShaderCache | head -n 1)
  [ -n "$cache" ] || fail "no shader cache folder below $TMPDIR"
  [ "$(stat -c %a "$cache")" = 700 ] || fail "the shader cache folder is $(stat -c %a "$cache")"
fi
grep -qF "Couldn't setup OpenGL" "$log" && fail "no OpenGL context for the window"
echo "OK: $lines"
