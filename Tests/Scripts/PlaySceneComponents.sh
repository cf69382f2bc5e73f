#!/usr/bin/env bash
# The scene-components game (Tools/GameBuilder/TestGames/SceneComponents)
# played windowed at 320 x 240 under a private X server: a line reshaped by
# its script, a trail moved for 30 frames, a two-level LOD group 40 units
# away, a wind zone and a GUI texture. The log shows the values the script
# set, that the camera sees the far LOD and not the near one (the near LOD
# covers less than half the screen's height there), and the near one alone
# once the script forces LOD 0; the line stays visible throughout.
#   PlaySceneComponents.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work_base="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
again_under_xvfb 320x240x24 "$@"
own_work_folder "$work_base"
log="$work/player.log"
build_game_in_work "$builder" "$description" "$player" --windowed

"$work/QueltPlayer" -screen-width 320 -screen-height 240 -logfile "$log" >"$work/out.txt" 2>&1 &
wait_for_player $!
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"

expect() {
  local found
  found=$(grep -cxF "$1" "$log")
  [ "$found" -eq 1 ] || fail "\"$1\" logged $found times"
}
expect "Scene line True"
expect "Scene wind 2 Directional"
expect "Scene lods 2 1"
expect "Scene trail 100 0.25"
expect "Scene selected - far line"
expect "Scene forced near - line"
# (The extension list names "GL_KHR_no_error".)
if grep -v "^ GL_" "$log" | grep -qiE "exception|error"; then
  fail "errors in the log"
fi
echo "PASS"
