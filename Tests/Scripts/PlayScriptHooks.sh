#!/usr/bin/env bash
# Games from descriptions whose scripts use the hooks the player gives them,
# played and checked through the scripts' lines in the log:
#   render      windowed on a private X server (WithXvfb.sh): every rendered
#               frame logs, once each and in this order, the camera's
#               OnPreCull, the managed pre-cull callback with that camera,
#               OnPreRender, OnPostRender and OnRenderObject;
#   byname      in batch mode: components found by a script's class name,
#               a derived class among them;
#   suspension  in batch mode, with MONO_THREADS_SUSPEND set to "coop" and
#               to a value the runtime refuses: the player runs the runtime
#               with preemptive suspension all the same.
#   PlayScriptHooks.sh BUILDER PLAYER DESCRIPTION WORK render|byname|suspension
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work_base="$4"
mode="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/PlayerRun.sh"
[ "$mode" = render ] && again_under_xvfb 1280x1024x24 "$@"
# A folder of its own, so that runs at once in one build folder never meet.
own_work_folder "$work_base"
log="$work/player.log"

windowed=()
[ "$mode" = render ] && windowed=(--windowed)
# A copy of the player beside it, since the player finds its data folder
# beside its own file.
build_game_in_work "$builder" "$description" "$player" "${windowed[@]}"

# Plays the game with the extra arguments; the player's own output goes to
# $work/out.txt.
play() {
  "$work/QueltPlayer" -logfile "$log" "$@" >"$work/out.txt" 2>&1 &
  wait_for_player $!
  [ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"
}

case "$mode" in
render)
  play -screen-fullscreen 0 -screen-width 320 -screen-height 240
  lines=$(grep -oE "^Hooks (Update [0-9]+|OnPreCull|Camera\.onPreCull .*|OnPreRender|OnPostRender|OnRenderObject)$" "$log" |
    sed 's/^Hooks //' | tr '\n' ',')
  frame="OnPreCull,Camera.onPreCull its camera,OnPreRender,OnPostRender,OnRenderObject,"
  # Five updates, each frame rendered once after its update; the frame
  # that quits may or may not still render.
  expected=""
  for i in 1 2 3 4; do expected+="Update $i,$frame"; done
  expected+="Update 5,"
  [ "$lines" = "$expected" ] || [ "$lines" = "$expected$frame" ] || fail "lines: $lines
expected: $expected[$frame]"
  ;;
byname)
  play -batchmode
  lines=$(grep -oE '^(Sender "[^"]*" = .*|(Loud)?Receiver Ping)$' "$log" | tr '\n' ',')
  expected='Sender "Receiver" = LoudReceiver,Sender "LoudReceiver" = LoudReceiver,Sender "Transform" = Transform,'
  expected+='Sender "Missing" = null,Sender "" = null,LoudReceiver Ping,'
  [ "$lines" = "$expected" ] || fail "lines: $lines
expected: $expected"
  ;;
suspension)
  for value in coop bogus; do
    rm -f "$log"
    MONO_THREADS_SUSPEND="$value" play -batchmode
    grep -qx "Sender MONO_THREADS_SUSPEND = preemptive" "$log" ||
      fail "with \"$value\" in the environment the runtime was not given preemptive suspension"
    # The runtime complains about a value it does not know when it reads one.
    grep -qF "MONO_THREADS_SUSPEND environment variable set to" "$work/out.txt" "$log" &&
      fail "the runtime read \"$value\" from the environment: $(cat "$work/out.txt")"
  done
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "OK: $mode"
