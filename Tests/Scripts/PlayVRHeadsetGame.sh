#!/usr/bin/env bash
# A game whose script logs the head-mounted device and its tracked poses each
# frame and recentres it once, played in batch mode with the fake headset
# plug-in in its data folder's plug-in folder. The fake serves poses that
# follow the frames since its last recentring, g: both eyes turned 0.1 g
# radians about y (right-handed) at (-+0.03 + 0.01 g, 1.6, -0.02 g). The
# device reads them left-handed: the head at (0.01 g, 1.6, 0.02 g) turned
# (0, -sin 0.05 g, 0, cos 0.05 g), the left eye at x - 0.03. Each frame's
# line must match some g, g must rise by one a frame, and the recentring
# must bring it back down. The same game windowed on OpenGL Core under a
# private X server gives the same poses, and its camera's frames reach the
# plug-in: begin, both eyes' ends, end. Then the plug-in is swapped for a
# link to itself, which is refused: the game runs on the none device.
#   PlayVRHeadsetGame.sh BUILDER PLAYER DESCRIPTION WORK FAKE_PLUGIN
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
fake="$5"
build_described_game "$1" "$2" "$3" "$4"
plugins="$work/game/QueltPlayer_Data/Plugins"
mkdir -p "$plugins" || fail "no plug-in folder"
cp "$fake" "$plugins/OVRPlugin.dll" || fail "could not copy the fake headset"
play_in_batch_mode

# Fails unless each frame's line of the log matches some g, g rises by one
# a frame and the recentring brings it back down.
#   check_poses LOG
check_poses() {
  awk '
  function abs(v) { return v < 0 ? -v : v }
  function near(a, b) { return abs(a - b) <= 1e-5 }
  /^headset frame / {
    frame = $3
    if ($5 != "Oculus" || $7 != "oculus" || $0 !~ / model \[Fake Headset DK9\] present True /) {
      print "frame " frame ": not the headset: " $0; bad = 1; next
    }
    for (i = 1; i <= NF; ++i) { if ($i == "head") h = i; if ($i == "turn") t = i; if ($i == "left") l = i }
    x = $(h + 1); y = $(h + 2); z = $(h + 3)
    qx = $(t + 1); qy = $(t + 2); qz = $(t + 3); qw = $(t + 4)
    lx = $(l + 1); lz = $(l + 2)
    if (frame == 1 && x == 0 && y == 0 && z == 0 && qw == 1) { previous = ""; next }
    g = int(x / 0.01 + (x < 0 ? -0.5 : 0.5))
    if (!near(x, 0.01 * g) || !near(y, 1.6) || !near(z, 0.02 * g) || !near(qx, 0) || !near(qy, -sin(0.05 * g)) ||
        !near(qz, 0) || !near(qw, cos(0.05 * g)) || !near(lx, 0.01 * g - 0.03) || !near(lz, 0.02 * g)) {
      print "frame " frame ": no pose of the fake: " $0; bad = 1; next
    }
    if (previous != "") {
      if (recentred && !dropped) { if (g >= previous) { print "frame " frame ": not recentred, g " g; bad = 1 } dropped = 1 }
      else if (g != previous + 1) { print "frame " frame ": g " g " after " previous; bad = 1 }
    }
    previous = g; ++frames; next
  }
  /^headset recentred$/ { recentred = 1 }
  END {
    if (frames < 6) { print "only " frames " tracked frames"; bad = 1 }
    if (!dropped) { print "no frame after the recentring"; bad = 1 }
    exit bad
  }' "$1"
}

grep -q "^\[VRDevice\] Successfully created device oculus\.$" "$log" || fail "no device line"
grep -q "^headset recentred$" "$log" || fail "no recentring"
check_poses "$log" || fail "the logged poses are not the fake headset's"

# Windowed on OpenGL Core under a private X server, the camera rendering
# both eyes: the same poses, and each frame's begin, both eyes' ends and its
# end reach the plug-in in order (the fake traces its calls into the log).
if command -v Xvfb >/dev/null; then
  windowed="$work/windowed"
  mkdir -p "$windowed" && "$1" build "$3" "$windowed/QueltPlayer_Data" --windowed >"$work/windowed-build.log" 2>&1 ||
    { cat "$work/windowed-build.log"; fail "the windowed build failed"; }
  place_player "$2" "$windowed/QueltPlayer" && mkdir -p "$windowed/QueltPlayer_Data/Plugins" &&
    cp "$fake" "$windowed/QueltPlayer_Data/Plugins/OVRPlugin.dll" || fail "could not lay out the windowed game"
  log="$work/player-windowed.log"
  FAKE_HEADSET_TRACE=1 bash "$(dirname "${BASH_SOURCE[0]}")/WithXvfb.sh" 1024x768x24 "$windowed/QueltPlayer" \
    -logfile "$log" &
  wait_for_player "$!"
  [ "$rc" -eq 0 ] || fail "windowed: exit code $rc"
  check_poses "$log" || fail "windowed: the logged poses are not the fake headset's"
  grep -E "^ovrp_(BeginFrame|EndEye|EndFrame) " "$log" | awk '
    { frame = int(n / 4) + 1
      if (n % 4 == 0) want = "ovrp_BeginFrame " frame
      else if (n % 4 == 1) want = "ovrp_EndEye 0"
      else if (n % 4 == 2) want = "ovrp_EndEye 1"
      else want = "ovrp_EndFrame " frame
      if ($1 " " $2 != want) { print "call " n + 1 ": " $1 " " $2 ", not " want; exit 1 }
      ++n }
    END { if (n < 20) { print "only " n " frame calls"; exit 1 } }' || fail "windowed: the frames did not reach the plug-in in order"
else
  echo "windowed run skipped: no Xvfb"
fi

# A link in the plug-in's place is refused; the none device takes over.
mv "$plugins/OVRPlugin.dll" "$plugins/Real.dll" && ln -s "$plugins/Real.dll" "$plugins/OVRPlugin.dll" ||
  fail "could not make the link"
log="$work/player-link.log"
play_in_batch_mode
grep -q "is a link or not a regular file; it is not loaded\.$" "$log" || fail "the link was not refused"
grep -q "^\[VRDevice\] Initialization of device oculus failed\.$" "$log" || fail "no failed initialisation"
grep -q "^headset frame 8 loaded None family none model \[\] present False " "$log" ||
  fail "the game did not run on the none device"
echo "OK"
