#!/usr/bin/env bash
# Four objects whose Animators play one looping clip of their own
# position (x = 1 + 2t over 2 s, z = 3): "Plain" as the curves put it,
# "Handled" moved by its OnAnimatorMove script by the Animator's
# deltaPosition from x = 10, "Applied" by root motion applied from x = 20,
# "Fading" through a cross-fade of 1 s from a state playing the clip to
# another playing it from its start, at half the first state's length.
# Each logs deltaPosition, velocity and its position at frames 0 to 75
# (every 15) of exactly 1/30 s, across the loop: the clip time at frame f
# is (f + 1)/30, so deltaPosition is (2/30, 0, 0) and velocity (2, 0, 0)
# every frame (the two states' motions blend to the same), Plain stands at
# 1 + 2 ((f + 1)/30 mod 2), Handled and Applied 2/30 further on per frame;
# Fading fades over frames 29 to 59 (its second state's time and weight
# both (f - 29)/30), so it stands at 1 + 2 (f + 1)/30 - 2 w: 3 during the
# fade and 1 + 2 (f - 29)/30 after it. Tolerance 1e-4 (5e-4 where the
# steps add up).
# Batch mode; exit code 0.
#   PlayAnimatorRootCurvesGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
play_in_batch_mode
[ "$rc" -eq 0 ] || fail "exit code $rc"
python3 - "$log" <<'PY' || fail "the logged motion differs from the clip's"
import math, sys
seen = {}
for line in open(sys.argv[1]):
    if not line.startswith("object "):
        continue
    w = line.split()
    name, frame, fading = w[1], int(w[3]), w[5] == "1"
    delta = [float(x) for x in w[7:10]]
    velocity = [float(x) for x in w[11:14]]
    position = [float(x) for x in w[15:18]]
    t = (frame + 1) / 30.0
    if fading != (name == "Fading" and 29 <= frame < 59):
        print("%s frame %d: in a transition: %s" % (name, frame, fading))
        sys.exit(1)
    if name == "Plain":
        want_p, tol = [1 + 2 * math.fmod(t, 2.0), 0, 3], 1e-4
    elif name == "Fading":
        weight = min(max((frame - 29) / 30.0, 0.0), 1.0)
        second = (frame - 29) / 30.0 if frame >= 29 else 0.0
        x = (1 - weight) * (1 + 2 * t) + weight * (1 + 2 * second)
        want_p, tol = [x, 0, 3], 1e-4
    else:
        want_p, tol = [(10 if name == "Handled" else 20) + 2 * t, 0, 0], 5e-4
    checks = [(delta, [2 / 30.0, 0, 0], 1e-4), (velocity, [2, 0, 0], 1e-4), (position, want_p, tol)]
    for got, want, tolerance in checks:
        if any(abs(g - x) > tolerance for g, x in zip(got, want)):
            print("%s frame %d: got %s, want %s" % (name, frame, got, want))
            sys.exit(1)
    seen.setdefault(name, []).append(frame)
frames = list(range(0, 76, 15))
if seen != {"Plain": frames, "Handled": frames, "Applied": frames, "Fading": frames}:
    print("saw lines of %s" % seen)
    sys.exit(1)
PY
echo "OK"
