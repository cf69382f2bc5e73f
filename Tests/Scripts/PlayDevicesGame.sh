#!/usr/bin/env bash
# A game whose script lists two fake microphones ("Line In" twice, sines of
# 440 and 1000 Hz) and one fake camera, records a second at 16 kHz from the
# second microphone and plays the camera at the size nearest 641 x 479, in
# batch mode with the mix captured (so that the output advances one block of
# 1024 frames at 48 kHz per frame). Checked here, apart from the engine: the
# unique names, the record position after the logged number of frames, the
# recorded sine's frequency by its zero crossings, and the camera's pixels
# against the fake camera's documented pattern (blue 7x + f, green 5y' + 1,
# red x + y' + 3f, y' counted from the top, for one frame f).
#   PlayDevicesGame.sh BUILDER PLAYER GAMEFOLDER WORK
set -uo pipefail
builder="$1"
player="$2"
source_folder="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"
build_game "$builder" "$source_folder/Game.json" "$player"
QUELT_AUDIO_CAPTURE="$work/mix.wav" QUELT_AUDIO_RECORD_DRIVERS="Line In=440;Line In=1000" \
  QUELT_FAKE_CAMERAS="Cam=640x480" play_in_batch_mode
grep -qx "microphones Line In,Line In 1" "$log" || { grep "^microphones" "$log"; fail "no line: microphones Line In,Line In 1"; }
grep -qx "cameras Cam front;" "$log" || { grep "^cameras" "$log"; fail "no line: cameras Cam front;"; }
grep -qx "recording 1 16000 16000" "$log" || { grep "^recording" "$log"; fail "no line: recording 1 16000 16000"; }
grep -qx "webcam Cam True 640x480" "$log" || { grep "^webcam" "$log"; fail "no line: webcam Cam True 640x480"; }
grep -qx "picture logged True" "$log" || fail "no camera frame reached the texture"
grep -qx "webcam stopped False" "$log" || fail "the webcam did not stop"

line=$(grep -E "^position [0-9]+ after [0-9]+ frames recording True$" "$log") || { grep "^position" "$log"; fail "no position"; }
position=$(echo "$line" | awk '{ print $2 }')
frames=$(echo "$line" | awk '{ print $4 }')
expected=$((frames * 1024 * 16000 / 48000))
[ "$position" -eq "$expected" ] || fail "record position $position after $frames frames, expected $expected"

# The recorded sine: upward zero crossings placed by linear interpolation.
grep -E "^samples " "$log" | head -1 | awk '{
  n = 0; peak = 0
  for (i = 2; i <= NF; ++i) { s[n++] = $i + 0; if ($i + 0 > peak) peak = $i + 0 }
  first = -1; count = 0
  for (i = 1; i < n; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) {
      t = (i - 1) + (-s[i - 1]) / (s[i] - s[i - 1])
      if (first < 0) first = t; last = t; ++count
    }
  f = (count - 1) / ((last - first) / 16000)
  printf "frequency %.2f peak %.4f\n", f, peak
  exit !(f > 995 && f < 1005 && peak > 0.49 && peak < 0.51)
}' || fail "the recorded samples are not a 1000 Hz sine of amplitude 0.5"

# The camera frame: one frame number for every pixel logged.
grep -E "^picture 307200 " "$log" | head -1 | awk '{
  for (i = 3; i <= NF; ++i) {
    split($i, p, "[,=]"); x = p[1]; y = p[2]; r = p[3]; g = p[4]; b = p[5]; a = p[6]
    top = 479 - y
    if (i == 3) f = ((b - 7 * x) % 256 + 256) % 256
    if (b != (7 * x + f) % 256 || g != (5 * top + 1) % 256 || r != (x + top + 3 * f) % 256 || a != 255) {
      print "pixel " $i " is not frame " f "'"'"'s"; exit 1
    }
  }
  print "camera frame " f
}' || fail "the camera picture is not the fake camera's frame"
echo "OK"
