#!/usr/bin/env bash
# A game whose script records a command buffer that its camera runs after
# everything it draws (a clear of the script's own render texture to red),
# reads the texture back, dispatches the team's compute kernel over a compute
# buffer and warms a variant collection up,
# played windowed on a private X server (WithXvfb.sh) on OpenGL Core; the
# script's lines checked in the log.
#   PlayCommandBuffers.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
again_under_xvfb 1280x1024x24 "$@"
builder="$1"
player="$2"
description="$3"
own_work_folder "$4"
log="$work/player.log"

build_game_in_work "$builder" "$description" "$player" --windowed
"$work/QueltPlayer" -logfile "$log" -screen-fullscreen 0 -screen-width 320 -screen-height 240 >"$work/out.txt" 2>&1 &
wait_for_player $!
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"

lines=$(grep -oE "^CommandBuffers .*$" "$log" | sed 's/^CommandBuffers //' | tr '\n' ',')
# SetRenderTarget (4 + 20) and ClearRenderTarget (4 + 28); two buffers over
# two events; the variant once; the compute buffer's 16 bytes and no more;
# the team's kernel doubling 4096 integers; the target red after the camera
# ran the buffer.
expected="recorded Red target 56 2,variants True False 1 True,compute 3 1 4 1 0,dispatch kernel 0 doubled 4096 missing -1,"
expected+="target 255 0 0,removed 0,"
[ "$lines" = "$expected" ] || fail "lines: $lines
expected: $expected"
echo "OK: $lines"
