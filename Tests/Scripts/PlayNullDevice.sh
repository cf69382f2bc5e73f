#!/usr/bin/env bash
# The graphics device the play command ends up with in batch mode: the null
# device, asked for by the player whatever the game lists first (the demo,
# meant to be seen, lists OpenGL Core first) and whatever renderer the
# command line forces ("-force-glcore"); a game of a hundred frames, built
# for batch runs, plays them all on the null device.
#   PlayNullDevice.sh BUILDER PLAYER FRAMES_DESCRIPTION WORK
# PLAYER sits beside the demo game's data folder, as the play command runs it.
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"

null_device_lines="NullGfxDevice:
    Version:  NULL 1.0 [1.0]
    Renderer: Null Device
    Vendor:   Quelt Technologies"

# Runs the player with the arguments and expects the exit code (0 unless
# EXPECTED_RC says otherwise).
play() {
  local program="$1"
  shift
  "$program" -batchmode -logfile "$log" "$@" &
  wait_for_player $!
  [ "$rc" -eq "${EXPECTED_RC:-0}" ] || fail "exit code $rc"
}

# The play command, with and without a forced renderer: the null device
# is named as forced, and no OpenGL device starts.
for forced in "" -force-glcore; do
  log="$work/demo${forced}.log"
  play "$player" $forced
  grep -qxF "Forcing GfxDevice: Null" "$log" || fail "no line \"Forcing GfxDevice: Null\" ($forced)"
  grep -q "^OPENGL LOG: Creating OpenGL " "$log" && fail "an OpenGL device in batch mode ($forced)"
  grep -qzF -- "$null_device_lines" "$log" || fail "no null device lines ($forced)"
done

# A hundred frames on the null device.
log="$work/frames.log"
"$builder" build "$description" "$work/QueltPlayer_Data" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the game builder failed"; }
place_player "$player" "$work/QueltPlayer" || fail "could not copy the player"
play "$work/QueltPlayer"
grep -qzF -- "$null_device_lines" "$log" || fail "no null device lines"
frames=$(grep -cE "^Frame [0-9]+$" "$log")
expected=$(seq 1 100 | sed 's/^/Frame /' | tr '\n' ',')
actual=$(grep -E "^Frame [0-9]+$" "$log" | tr '\n' ',')
[ "$actual" = "$expected" ] || fail "$frames frame lines: $actual"

echo "OK: the null device for the demo, with -force-glcore too, 100 frames on the null device"
