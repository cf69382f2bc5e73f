#!/usr/bin/env bash
# Legacy clips made by a script. A curve on "material._Color.r" of
# Renderer (and of MeshRenderer) sampled at 0.75 s of a linear 0 -> 1 key
# pair puts 0.75 into each renderer's property block and leaves the shared
# material's red at 0.2. Frames are exactly 1/50 s. At frame 10 one
# Animation playing "slide" cross-fades to "lift" over 0.2 s: both fades run
# at 5 a second from that frame's own update, so the weights read in Update
# at frame 10 + k are slide 1 - k/10, lift k/10 until frame 20, where slide
# has stopped; another Animation blends "slide" to 0.5 with no fade, which
# reads 0.5 from the next frame on. Batch mode; exit code 0.
#   PlayLegacyScriptClipsGame.sh BUILDER PLAYER DESCRIPTION WORK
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
for type in Renderer MeshRenderer; do
  grep -qxF "tint $type block r 0.7500 material r 0.2000" "$log" ||
    fail "the $type material curve did not set the block's red to 0.75 alone"
done
# Worked out by hand from the rates above (frame, slide, lift, blend).
python3 - "$log" <<'PY' || fail "the logged weights differ from the hand-computed ones"
import sys
want = {}
for k in range(0, 13):
    frame = 10 + k
    slide = max(0.0, 1 - k / 10)
    lift = min(1.0, k / 10)
    blend = 0.5 if k >= 1 else 0.0
    # At k = 10 the weight meets its target within rounding: stopped or not.
    want[frame] = (slide, None if k == 10 else k < 10, lift, k >= 1, blend, k >= 1)
seen = 0
for line in open(sys.argv[1]):
    if not line.startswith("frame "):
        continue
    w = line.split()
    frame = int(w[1])
    got = (float(w[4]), w[5] == "True", float(w[7]), w[8] == "True", float(w[11]), w[12] == "True")
    exp = want[frame]
    ok = all(e is None or (abs(g - e) <= 1e-4 if isinstance(e, float) else g == e) for g, e in zip(got, exp))
    if not ok:
        print("frame %d: got %s, want %s" % (frame, got, exp))
        sys.exit(1)
    seen += 1
if seen != 13:
    print("saw %d weight lines" % seen)
    sys.exit(1)
PY
echo "OK"
