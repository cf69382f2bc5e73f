#!/usr/bin/env bash
# The graphics device the play command ends up with: the demo game (meant to
# be seen, so its build settings list OpenGL Core, then the null device)
# starts OpenGL Core in batch mode too, or the null device where Mesa makes
# no context; with "-force-glcore" the forced renderer is named first and the
# OpenGL Core device starts (where Mesa makes no context, the null device of
# the build settings follows); a game of a hundred frames, built for batch
# runs, plays them all on the null device.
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

# The first line of the text in the log, or 0.
line_of() {
  grep -nxF -- "$1" "$log" | head -n 1 | cut -d: -f1 || true
}

# Runs the player with the arguments and expects the exit code (0 unless
# EXPECTED_RC says otherwise).
play() {
  local program="$1"
  shift
  "$program" -batchmode -logfile "$log" "$@" &
  wait_for_player $!
  [ "$rc" -eq "${EXPECTED_RC:-0}" ] || fail "exit code $rc"
}

# The play command: OpenGL Core where Mesa makes a context, else the null
# device, never both.
log="$work/demo.log"
play "$player"
grep -q "^Forcing GfxDevice" "$log" && fail "a renderer was forced without an option"
if grep -q "^OPENGL LOG: Creating OpenGL " "$log"; then
  grep -qF "NullGfxDevice:" "$log" && fail "a null device besides the OpenGL Core device"
else
  grep -qzF -- "$null_device_lines" "$log" || fail "no null device lines"
fi

# Forced OpenGL Core: the OpenGL device, or the build settings' null device
# where no context can be made.
log="$work/glcore.log"
play "$player" -force-glcore
forcing=$(line_of "Forcing GfxDevice: OpenGL Core")
[ -n "$forcing" ] && [ "$forcing" -gt 0 ] || fail "no line \"Forcing GfxDevice: OpenGL Core\""
if grep -q "^OPENGL LOG: Creating OpenGL " "$log"; then
  grep -qF "NullGfxDevice:" "$log" && fail "a null device besides the forced OpenGL Core device"
else
  null=$(line_of "NullGfxDevice:")
  [ -n "$null" ] && [ "$null" -gt "$forcing" ] || fail "the null device does not follow the forced renderer"
  grep -qzF -- "$null_device_lines" "$log" || fail "no null device lines"
fi

# A hundred frames on the null device.
log="$work/frames.log"
"$builder" build "$description" "$work/QueltPlayer_Data" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the game builder failed"; }
cp "$player" "$work/QueltPlayer" || fail "could not copy the player"
play "$work/QueltPlayer"
grep -qzF -- "$null_device_lines" "$log" || fail "no null device lines"
frames=$(grep -cE "^Frame [0-9]+$" "$log")
expected=$(seq 1 100 | sed 's/^/Frame /' | tr '\n' ',')
actual=$(grep -E "^Frame [0-9]+$" "$log" | tr '\n' ',')
[ "$actual" = "$expected" ] || fail "$frames frame lines: $actual"

echo "OK: the demo's device, forced OpenGL Core, 100 frames on the null device"
