#!/usr/bin/env bash
# A game whose script drives four scenes (Tools/GameBuilder/TestGames/
# AudioMotion), played in batch mode with the mix captured, each stretch of
# the capture checked against a figure computed here from the description:
# - a 1 kHz source passing the listener at 20 m/s, 2 m in front of it: the
#   rate of rising zero crossings over 20 blocks coming and 20 going is the
#   Doppler formula's f c / (c + v . u) (c = 340 m/s) averaged over the
#   blocks' positions, within 0.4%;
# - the source parked on the right with spread 180: left over right is
#   1 - sin(h) / h, h = 90 degrees (the kit's pan law), within 0.1%;
# - a noise inside the hall's reverb zone: the wet power (the mix's less
#   the dry's, over whole periods of the looped clip) is the dry's times
#   10^((Room + Reverb) / 1000) within 1 dB, and after the noise stops its
#   tail falls 60 dB per decay time within 2 dB;
# - a 1 kHz tone through a mixer group at pitch 2: half the period.
#   PlayAudioMotionGame.sh BUILDER PLAYER GAMEFOLDER WORK
set -uo pipefail
builder="$1"
player="$2"
source_folder="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
copy_game_into_work "$work" "$source_folder" MotionPlayer.cs
capture="$work/mix.wav"
sox -q -n -r 48000 -c 1 -b 16 "$work/src/tone.wav" synth 1 sine 1000 vol 0.5 || fail "sox made no tone"
sox -q -R -n -r 48000 -c 1 -b 16 "$work/src/noise.wav" synth 1 whitenoise vol 0.5 || fail "sox made no noise"

build_game "$builder" "$work/src/Game.json" "$player"
QUELT_AUDIO_CAPTURE="$capture" play_in_batch_mode
grep -qx "spread set 180.000" "$log" || { grep "^spread" "$log"; fail "no line: spread set 180.000"; }
for name in coming going spread dry wet tail pitched; do
  grep -qE "^$name [0-9]+" "$log" || fail "no line: $name"
done
[ -s "$capture" ] || fail "no capture"
python3 - "$capture" "$log" "$work/src/Game.json" "$work/src/noise.wav" <<'PY' || fail "the capture does not match"
import json, math, struct, sys, wave

capture, log, description, noise_file = sys.argv[1:]
with open(capture, "rb") as f:
    data = f.read()
channels, rate = struct.unpack_from("<H", data, 22)[0], struct.unpack_from("<I", data, 24)[0]
assert channels == 2 and rate == 48000, (channels, rate)
count = (len(data) - 58) // 8
samples = struct.unpack_from("<%df" % (2 * count), data, 58)
left, right = samples[0::2], samples[1::2]
lines = {}
for line in open(log):
    parts = line.split()
    if len(parts) >= 2 and parts[0] in ("coming", "going", "spread", "dry", "wet", "tail", "pitched") and parts[1].isdigit():
        lines[parts[0]] = [float(p) for p in parts[1:]]
block = 1024
failures = []

def check(name, value, expected, tolerance):
    ok = abs(value - expected) <= tolerance
    print("%s %.5f (expected %.5f, within %.5f)%s" % (name, value, expected, tolerance, "" if ok else "  <- FAIL"))
    if not ok:
        failures.append(name)

def rising(signal, begin, end):
    return sum(1 for i in range(begin + 1, end) if signal[i - 1] < 0.0 <= signal[i])

def power(signal, begin, end):
    return sum(v * v for v in signal[begin:end]) / (end - begin)

# Passing by: mono sum, 20 blocks from each logged tick.
mono = [a + b for a, b in zip(left, right)]
c, lane, step, speed = 340.0, 2.0, 0.4, 20.0
for name in ("coming", "going"):
    tick, x0 = int(lines[name][0]), lines[name][1]
    expected = 0.0
    for k in range(20):
        x = x0 + step * k
        expected += 1000.0 * c / (c + speed * x / math.hypot(x, lane)) / 20.0
    measured = rising(mono, tick, tick + 20 * block) / (20.0 * block / rate)
    check("doppler " + name + " Hz", measured, expected, expected * 0.004)

# Spread 180 on the right: the balance keeps the right, scales the left.
tick = int(lines["spread"][0])
h = math.radians(180.0) / 2
l, r = power(left, tick, tick + 8 * block), power(right, tick, tick + 8 * block)
check("spread left/right", math.sqrt(l / r), 1.0 - math.sin(h) / h, 0.001)

# The hall: its record from the description.
zone = None
for scene in json.load(open(description))["scenes"]:
    for obj in scene["objects"]:
        for comp in obj["components"]:
            if comp["class"] == "AudioReverbZone":
                zone = comp["fields"]
level_db = (zone["m_Room"] + zone["m_Reverb"]) / 100.0  # millibels to decibels
period = 48000  # the noise clip loops every second
dry_tick, wet_tick = int(lines["dry"][0]), int(lines["wet"][0])
dry = (power(left, dry_tick, dry_tick + period) + power(right, dry_tick, dry_tick + period)) / 2
total = (power(left, wet_tick, wet_tick + period) + power(right, wet_tick, wet_tick + period)) / 2
check("wet over dry dB", 10 * math.log10((total - dry) / dry), level_db, 1.0)
tail = int(lines["tail"][0])
window = int(0.2 * rate)
early, late = tail + int(0.2 * rate), tail + int(0.6 * rate)
drop = 10 * math.log10(power(left, early, early + window) / power(left, late, late + window))
check("tail drop dB over 0.4 s", drop, 60.0 * 0.4 / zone["m_DecayTime"], 2.0)

# Pitch 2: half the clip's period of 48 samples.
tick = int(lines["pitched"][0])
span = 20 * block
# (counted crossings: one crossing in 853 is 0.03 samples)
check("pitched period", span / rising(left, tick, tick + span), 48000 / 1000.0 / 2, 0.05)
sys.exit(1 if failures else 0)
PY
echo "OK"
