#!/usr/bin/env bash
# A game from its description played windowed under a private X server
# (WithXvfb.sh) with "-screen-width 800 -screen-height 600": the window's client
# is 800 x 600, the script logs Screen.width and Screen.height 800 and 600,
# and the preferences keep "Screenmanager Resolution Width" 800. A second
# run without the options starts at 800 x 600; its script asks for 640 x 480
# windowed and the next frame's log and the window show 640 x 480.
#   PlayScreen.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work_base="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
again_under_xvfb 1280x1024x24 "$@"
command -v xwininfo >/dev/null || { echo "SKIP: no xwininfo"; exit 0; }
# A folder of its own, so that runs at once in one build folder never meet.
own_work_folder "$work_base"
log="$work/player.log"
build_game_in_work "$builder" "$description" "$player" --windowed

# Waits (at most 30 s) for a line of the log matching the pattern.
wait_for_line() { wait_for_log_line "$pid" "$1" 600; }

# The stored "Screenmanager Resolution Width" is the given number. A value
# file holds "QRV1", its type, its name's length in UTF-16 units, its data's
# size, the name, then the data (a little-endian DWORD here).
stored_width() {
  local file value
  file=$(find "$XDG_CONFIG_HOME" -type f -name "screenmanager resolution width_h*.value" | head -n 1)
  [ -n "$file" ] || fail "no stored screen width below $XDG_CONFIG_HOME"
  value=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
kind, units, size = struct.unpack_from("<III", data, 4)
name = data[16:16 + 2 * units].decode("utf-16-le")
assert name.startswith("Screenmanager Resolution Width_h") and kind == 4 and size == 4, name
print(struct.unpack_from("<I", data, 16 + 2 * units)[0])' "$file") || fail "unreadable value file $file"
  [ "$value" = "$1" ] || fail "the stored width is $value, not $1"
}

# The client size of the player's window, as "WIDTHxHEIGHT".
client_size() {
  local id
  id=$(xwininfo -root -tree | grep -F '"Screen"' -m1 | awk '{print $1}')
  [ -n "$id" ] || fail "no player window: $(xwininfo -root -tree)"
  xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

export QUELT_SCREEN_SWITCH="$work/switch" QUELT_SCREEN_QUIT="$work/quit"

# First run: the options give the size, which the preferences keep.
"$work/QueltPlayer" -logfile "$log" -screen-fullscreen 0 -screen-width 800 -screen-height 600 >"$work/out.txt" 2>&1 &
pid=$!
wait_for_line "^Screen Update 2 800 600$"
size=$(client_size)
[ "$size" = 800x600 ] || fail "the client is $size, not 800x600"
touch "$QUELT_SCREEN_QUIT"
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"
stored_width 800

# Second run, without the options: it starts at the stored 800 x 600; the
# script's request gives the next frame and the window 640 x 480.
rm -f "$log" "$QUELT_SCREEN_QUIT"
"$work/QueltPlayer" -logfile "$log" >"$work/out.txt" 2>&1 &
pid=$!
wait_for_line "^Screen Update 2 "
grep -qE "^Screen Update 2 800 600$" "$log" || fail "the second run does not start at 800 x 600"
size=$(client_size)
[ "$size" = 800x600 ] || fail "the second run's client is $size, not 800x600"
touch "$QUELT_SCREEN_SWITCH"
wait_for_line "^Screen SetResolution 640 480$"
switched_at=$(grep -oE "^Screen Update [0-9]+ 800 600$" "$log" | tail -n 1 | awk '{print $3}')
wait_for_line "^Screen Update $((switched_at + 1)) "
grep -qE "^Screen Update $((switched_at + 1)) 640 480$" "$log" || fail "the next frame is not 640 x 480"
size=$(client_size)
[ "$size" = 640x480 ] || fail "after the switch the client is $size, not 640x480"
touch "$QUELT_SCREEN_QUIT"
wait_for_player "$pid"
[ "$rc" -eq 0 ] || fail "second run: exit code $rc: $(cat "$work/out.txt")"
# Every switch publishes its size.
stored_width 640
echo "OK: 800 x 600 from the options and from the preferences, then 640 x 480"
