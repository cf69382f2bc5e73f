#!/usr/bin/env bash
# Three objects whose Animators play one looping clip of their own
# position (x = 1 + 2t over 2 s, z = 3): "Plain" as the curves put it,
# "Handled" moved by its OnAnimatorMove script by the Animator's
# deltaPosition from x = 10, "Applied" by root motion applied from x = 20.
# Each logs deltaPosition, velocity and its position at frames 0 to 75
# (every 15) of exactly 1/30 s, across the loop: the clip time at frame f
# is (f + 1)/30, so deltaPosition is (2/30, 0, 0) and velocity (2, 0, 0)
# every frame, Plain stands at 1 + 2 ((f + 1)/30 mod 2), the others 2/30
# further on per frame. Tolerance 1e-4 (5e-4 where the steps add up).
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
    name, frame = w[1], int(w[3])
    delta = [float(x) for x in w[5:8]]
    velocity = [float(x) for x in w[9:12]]
    position = [float(x) for x in w[13:16]]
    t = (frame + 1) / 30.0
    if name == "Plain":
        want_p, tol = [1 + 2 * math.fmod(t, 2.0), 0, 3], 1e-4
    else:
        want_p, tol = [(10 if name == "Handled" else 20) + 2 * t, 0, 0], 5e-4
    checks = [(delta, [2 / 30.0, 0, 0], 1e-4), (velocity, [2, 0, 0], 1e-4), (position, want_p, tol)]
    for got, want, tolerance in checks:
        if any(abs(g - x) > tolerance for g, x in zip(got, want)):
            print("%s frame %d: got %s, want %s" % (name, frame, got, want))
            sys.exit(1)
    seen.setdefault(name, []).append(frame)
frames = list(range(0, 76, 15))
if seen != {"Plain": frames, "Handled": frames, "Applied": frames}:
    print("saw lines of %s" % seen)
    sys.exit(1)
PY
echo "OK"
