#!/usr/bin/env bash
# A game whose source plays a 1 kHz sine of amplitude 0.5 (sox makes it at
# test time) through a mixer group stored at -6.02 dB; its script sets the
# exposed volume to -12.04 dB at a logged DSP tick. Played in batch mode
# with the mix captured: before the tick the RMS is the sine's through
# -6.02 dB, after it half of that, each within 1%.
#   PlayAudioMixerGame.sh BUILDER PLAYER GAMEFOLDER WORK
set -uo pipefail
builder="$1"
player="$2"
source_folder="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
copy_game_into_work "$work" "$source_folder" MixerPlayer.cs
capture="$work/mix.wav"
sox -q -n -r 48000 -c 1 -b 16 "$work/src/tone.wav" synth 5 sine 1000 vol 0.5 || fail "sox made no WAV file"

build_game "$builder" "$work/src/Game.json" "$player"
QUELT_AUDIO_CAPTURE="$capture" play_in_batch_mode
grep -qx "group Music of Mixer" "$log" || { grep -E "^(group|not ready)" "$log"; fail "no line: group Music of Mixer"; }
grep -qx "volume -6.02 set yes" "$log" || { grep "^volume" "$log"; fail "no line: volume -6.02 set yes"; }
grep -qx "unknown no" "$log" || fail "an unknown exposed name was accepted"
grep -q "Exposed name does not exist: NoSuchName" "$log" || fail "no warning about the unknown name"
grep -qx "volume now -12.04" "$log" || { grep "^volume" "$log"; fail "no line: volume now -12.04"; }
grep -qx "snapshot Silent" "$log" || fail "no line: snapshot Silent"
grep -qx "groups matching Music 1, Master 2" "$log" || { grep "^groups" "$log"; fail "no line: groups matching Music 1, Master 2"; }
grep -qx "blend refused: Number of items in name and weight lists don't match!" "$log" ||
  { grep "^blend" "$log"; fail "a blend with more weights than snapshots was not refused"; }
grep -q "Cannot set Output Mixer for AudioMixer: Mixer, creates curcular routing." "$log" ||
  fail "no error about a mixer routed into itself"
grep -qx "output none" "$log" || { grep "^output" "$log"; fail "the circular output was kept"; }
grep -qx "snapshot of Mixer" "$log" || fail "no line: snapshot of Mixer"
grep -qx "silent volume -80.00" "$log" || { grep "^silent" "$log"; fail "no line: silent volume -80.00"; }
line=$(grep -E "^set at [0-9]+$" "$log") || fail "no tick"
tick=${line##* }
[ -s "$capture" ] || fail "no capture"
measure() { sox "$capture" -n remix 1 trim "$1s" "$2s" stat 2>&1 | awk '/RMS     amplitude/ { print $NF }'; }
before=$(measure $((tick - 30000)) 28000)
after=$(measure $((tick + 2048)) 28000)
# The sine as sox wrote it (16-bit), measured the same way.
source_rms=$(sox "$work/src/tone.wav" -n trim 0 48000s stat 2>&1 | awk '/RMS     amplitude/ { print $NF }')
echo "rms before $before, after $after, clip $source_rms"
awk -v a="$before" -v s="$source_rms" 'BEGIN { e = s * exp(log(10) * -6.02 / 20); exit !(a > 0 && a / e < 1.01 && a / e > 0.99) }' ||
  fail "RMS before the change $before is not the clip's $source_rms at -6.02 dB"
awk -v a="$after" -v b="$before" 'BEGIN { r = a / b; exit !(r < 0.505 && r > 0.495) }' ||
  fail "RMS after the change $after is not half of $before within 1%"
echo "OK"
