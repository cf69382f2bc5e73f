#!/usr/bin/env bash
# A game without a sound device (batch mode, no capture) whose script plays
# a clip it makes and pairs each frame's real time, read from its own clock,
# with the DSP time and the source's time, 2 s at 30 frames a second and 2 s
# at 120 (Tools/GameBuilder/TestGames/AudioPacing). At both rates both
# clocks run at real time's rate within 2%, and the faster rate played more
# frames.
#   PlayAudioPacingGame.sh BUILDER PLAYER GAMEFOLDER WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$1" "$2" "$3" "$4"
for rate in 30 120; do
  line=$(grep -E "^clock $rate frames [0-9]+ dsp [0-9.]+ source [0-9.]+$" "$log") || fail "no clock line at $rate"
  echo "$line"
  echo "$line" | awk '{
    for (i = 6; i <= 8; i += 2)
      if ($i < 0.98 || $i > 1.02) { print "a clock runs at " $i " of real time: " $0; exit 1 }
  }' || fail "the clocks do not keep to real time at $rate frames a second"
done
slow=$(grep -E "^clock 30 " "$log" | awk '{ print $4 }')
fast=$(grep -E "^clock 120 " "$log" | awk '{ print $4 }')
[ "$fast" -gt "$slow" ] || fail "$fast frames at 120 a second, $slow at 30"
echo "OK"
