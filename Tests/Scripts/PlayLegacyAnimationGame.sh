#!/usr/bin/env bash
# A cube with a legacy Animation (described with the default clip, its clip
# list, wrap mode, culling type 3 read as 1 and play automatically off) whose
# clip moves x from 0 to 2 and turns it
# 90 degrees about y over 1 s (linear keys, played once). Its script plays
# the clip by name at the first frame and logs the cube's pose at frames 0,
# 15, 30 and 45 of exactly 1/32 s. Python works the poses out from the keys
# of the description (clamped after the clip's end); tolerance 1e-4. Batch
# mode; exit code 0.
#   PlayLegacyAnimationGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

build_game "$builder" "$description" "$player"
play_in_batch_mode
# The stored culling type 3 reads as 1 (based on renderers).
grep -qxF "component clip Turn clips 1 wrapMode ClampForever culling BasedOnRenderers playAutomatically False" "$log" ||
  fail "the component's fields differ from the description"
grep -qxF "play Turn True, play Nope False" "$log" || fail "Play did not answer true, then false"
grep -q "The animation state Nope could not be played because it couldn't be found!" "$log" ||
  fail "no message for the missing state"
grep -qxF "state Turn length 1 wrapMode Clamp playing True" "$log" || fail "no state line"
python3 - "$description" "$log" <<'PY' || fail "the logged poses differ from the model"
import json, sys
desc = json.load(open(sys.argv[1]))
clip = next(a for a in desc["assets"] if a["name"] == "Turn")

def hermite(keys, t, axis):
    t = min(max(t, keys[0]["time"]), keys[-1]["time"])
    for a, b in zip(keys, keys[1:]):
        if a["time"] <= t <= b["time"]:
            dt = b["time"] - a["time"]
            s = (t - a["time"]) / dt
            p0, p1 = a["value"][axis], b["value"][axis]
            m0, m1 = a["outSlope"][axis] * dt, b["inSlope"][axis] * dt
            h00 = 2 * s**3 - 3 * s**2 + 1
            h10 = s**3 - 2 * s**2 + s
            h01 = -2 * s**3 + 3 * s**2
            h11 = s**3 - s**2
            return h00 * p0 + h10 * m0 + h01 * p1 + h11 * m1
    return keys[-1]["value"][axis]

curves = {c["type"]: c["keys"] for c in clip["curves"]}
seen = 0
for line in open(sys.argv[2]):
    if not line.startswith("frame "):
        continue
    words = line.split()
    frame = int(words[1])
    position = [float(w) for w in words[5:8]]
    euler = [float(w) for w in words[9:12]]
    # The clip starts at frame 0; each frame is 1/32 s.
    t = frame / 32.0
    want_p = [hermite(curves["position"], t, i) for i in range(3)]
    want_e = [hermite(curves["euler"], t, i) for i in range(3)]
    for got, want in zip(position + euler, want_p + want_e):
        if abs(got - want) > 1e-4:
            print("frame %d: got %s, want %s" % (frame, position + euler, want_p + want_e))
            sys.exit(1)
    seen += 1
if seen != 4:
    print("saw %d pose lines" % seen)
    sys.exit(1)
PY
echo "OK"
