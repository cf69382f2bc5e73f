#!/usr/bin/env bash
# A game with a listener and a source playing a 2 kHz Ogg Vorbis clip (sox
# makes it at test time) through a low-pass filter its script sets to
# 1000 Hz, scheduled 0.1 s ahead on the DSP clock; played in batch mode with
# the mix captured. The capture is silent up to the logged tick and sounds
# from it; a second of it has the RMS and peak of the decoded clip through
# sox's own second-order low-pass at 1000 Hz, Q 1, within 0.1 dB and 0.2 dB.
#   PlayAudioSourceGame.sh BUILDER PLAYER GAMEFOLDER WORK
set -uo pipefail
builder="$1"
player="$2"
source_folder="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
copy_game_into_work "$work" "$source_folder" LowPassPlayer.cs
capture="$work/mix.wav"
sox -q -n -r 48000 -c 1 "$work/src/tone.ogg" synth 3 sine 2000 vol 0.5 || fail "sox made no Ogg Vorbis file"

build_game "$builder" "$work/src/Game.json" "$player"
QUELT_AUDIO_CAPTURE="$capture" play_in_batch_mode
grep -qx "cutoff 1000.0" "$log" || { grep -E "^(cutoff|clip)" "$log"; fail "no line: cutoff 1000.0"; }
grep -qx "playing at once yes" "$log" || fail "a scheduled source does not count as playing"
grep -qx "stopped no" "$log" || fail "the source still plays after Stop"
grep -qx "pitch 1.00 pan 1.00" "$log" || fail "no line: pitch 1.00 pan 1.00"
grep -q "Attempt to set pitch to NaN value from script ignored!" "$log" || fail "no warning about the NaN pitch"
grep -qx "spread keys 2 last 1.00 cutoff keys 1" "$log" || { grep "^spread" "$log"; fail "no line: spread keys 2 last 1.00 cutoff keys 1"; }
grep -q "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element." "$log" ||
  fail "no error about a curve without keys"
grep -qx "minVolume 0.00" "$log" || fail "no line: minVolume 0.00"
grep -q "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead." "$log" ||
  fail "no error about the old minVolume"
grep -qE "^playing yes time [0-9.]+$" "$log" || { grep -E "^playing" "$log"; fail "the source did not play"; }
line=$(grep -E "^scheduled [0-9]+$" "$log") || fail "no scheduled tick"
tick=${line##* }
[ -s "$capture" ] || fail "no capture"

# Silence before the tick, sound within its first four samples.
before=$(sox "$capture" -n remix 1 trim 0 "${tick}s" stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
awk -v m="$before" 'BEGIN { exit !(m == 0) }' || fail "the capture sounds before tick $tick ($before)"
onset=$(sox "$capture" -n remix 1 trim "${tick}s" 4s stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
awk -v m="$onset" 'BEGIN { exit !(m > 0) }' || fail "the capture is silent at tick $tick"

# The reference: the clip as sox decodes it, through sox's low-pass.
sox "$work/src/tone.ogg" -r 48000 "$work/reference.wav" lowpass 1000 1q || fail "sox could not filter the clip"
measure() { sox "$1" -n remix 1 trim "$2" 1 stat 2>&1 | awk -v k="$3" '$0 ~ k { print $NF }'; }
rms=$(measure "$capture" "$((tick + 24000))s" "RMS     amplitude")
peak=$(measure "$capture" "$((tick + 24000))s" "Maximum amplitude")
want_rms=$(measure "$work/reference.wav" 0.5 "RMS     amplitude")
want_peak=$(measure "$work/reference.wav" 0.5 "Maximum amplitude")
echo "rms $rms (sox $want_rms), peak $peak (sox $want_peak)"
# What the scripts read back: the filtered mix and the source's own output.
grep -qx "channel 2: AudioListener.GetOutputDataHelper failed; invalid channel" "$log" ||
  fail "no refusal of output channel 2"
line=$(grep -E "^output peaks [0-9.]+ [0-9.]+$" "$log") || fail "no output peaks"
read -r _ _ mix_peak dry_peak <<<"$line"
awk -v a="$mix_peak" -v b="$want_peak" 'BEGIN { d = 20 * log(a / b) / log(10); exit !(d < 0.5 && d > -0.5) }' ||
  fail "the mix read back peaks at $mix_peak, not near $want_peak"
awk -v a="$dry_peak" 'BEGIN { d = 20 * log(a / 0.5) / log(10); exit !(d < 0.5 && d > -0.5) }' ||
  fail "the source's output read back peaks at $dry_peak, not near 0.5"
awk -v a="$rms" -v b="$want_rms" 'BEGIN { d = 20 * log(a / b) / log(10); exit !(b > 0 && d < 0.1 && d > -0.1) }' ||
  fail "RMS $rms is not within 0.1 dB of $want_rms"
awk -v a="$peak" -v b="$want_peak" 'BEGIN { d = 20 * log(a / b) / log(10); exit !(b > 0 && d < 0.2 && d > -0.2) }' ||
  fail "peak $peak is not within 0.2 dB of $want_peak"
# And the formula: the 2 kHz level is the section's gain on the clip's 0.5.
awk -v a="$rms" 'BEGIN { pi = 3.14159265358979; w = 2 * pi * 1000 / 48000; c = cos(w); al = sin(w) / 2;
  b0 = (1 - c) / 2; b1 = 1 - c; a0 = 1 + al; a1 = -2 * c; a2 = 1 - al; t = 2 * pi * 2000 / 48000;
  nr = b0 + b1 * cos(t) + b0 * cos(2 * t); ni = -(b1 * sin(t) + b0 * sin(2 * t));
  dr = a0 + a1 * cos(t) + a2 * cos(2 * t); di = -(a1 * sin(t) + a2 * sin(2 * t));
  h = sqrt((nr * nr + ni * ni) / (dr * dr + di * di)); e = 0.5 * h / sqrt(2); d = 20 * log(a / e) / log(10);
  exit !(d < 0.3 && d > -0.3) }' || fail "RMS $rms is not the section's gain on a 0.5 sine"
echo "OK"
