#!/usr/bin/env bash
# A game with a 1 s 440 Hz Ogg Vorbis clip of amplitude 0.5, made by sox at
# test time; its script logs the RMS of the clip's samples from GetData,
# which must lie within 1% of 0.5 / sqrt(2).
#   PlayAudioClipGame.sh BUILDER PLAYER GAMEFOLDER WORK
set -uo pipefail
builder="$1"
player="$2"
source_folder="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
copy_game_into_work "$work" "$source_folder" AudioClipRms.cs
sox -q -n -r 44100 -c 1 "$work/src/tone.ogg" synth 1 sine 440 vol 0.5 || fail "sox made no Ogg Vorbis file"

build_game "$builder" "$work/src/Game.json" "$player"
QUELT_AUDIO_CAPTURE="$work/mix.wav" play_in_batch_mode
grep -qx "clip 44100 1 44100 read" "$log" || { grep -E "^clip" "$log"; fail "no line: clip 44100 1 44100 read"; }
line=$(grep -E "^rms [0-9.]+$" "$log") || fail "no RMS line"
rms=${line##* }
awk -v r="$rms" 'BEGIN { e = 0.5 / sqrt(2); exit !(r > e * 0.99 && r < e * 1.01) }' ||
  fail "RMS $rms is not within 1% of 0.35355"
echo "OK"
