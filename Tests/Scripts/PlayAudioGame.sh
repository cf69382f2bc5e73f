#!/usr/bin/env bash
# A game whose audio settings ask for 48000 Hz and 512-frame DSP blocks,
# played in batch mode for 120 frames with the no-sound mix captured: the
# capture is a 48000 Hz stereo WAV of one block per frame, and the script
# logs the output rate and a DSP clock that rose.
#   PlayAudioGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"
capture="$work/mix.wav"

build_game "$builder" "$description" "$player"
QUELT_AUDIO_CAPTURE="$capture" play_in_batch_mode
grep -qx "outputSampleRate 48000" "$log" || fail "no line: outputSampleRate 48000"
grep -qx "configuration 48000 512 2" "$log" || fail "no line: configuration 48000 512 2"
line=$(grep -E "^dspTime rose yes [0-9.]+$" "$log") || fail "the DSP time did not rise"
dsp=${line##* }
[ -s "$capture" ] || fail "no capture"
[ "$(soxi -r "$capture")" = "48000" ] || fail "capture rate $(soxi -r "$capture")"
[ "$(soxi -c "$capture")" = "2" ] || fail "capture channels $(soxi -c "$capture")"
samples=$(soxi -s "$capture")
# One 512-frame block per frame: at least the 120 frames, and the clock the
# script read at frame 120 lies within the last two blocks of the capture.
[ $((samples % 512)) -eq 0 ] || fail "capture of $samples samples is not whole blocks"
[ "$samples" -ge $((120 * 512)) ] && [ "$samples" -le $((125 * 512)) ] || fail "capture of $samples samples"
read_at=$(awk -v t="$dsp" 'BEGIN { printf "%d", t * 48000 + 0.5 }')
[ "$read_at" -le "$samples" ] && [ "$read_at" -ge $((samples - 2 * 512)) ] ||
  fail "the clock read $read_at samples, the capture holds $samples"
echo "OK"
