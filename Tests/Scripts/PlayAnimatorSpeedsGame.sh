#!/usr/bin/env bash
# Animators at speeds 0.5, 1 and 2 playing one looping clip of their own
# position (x = 1 + 2t over 2 s): "Read" ones (flat frames) stand where the
# curves put them at clip time s (f + 1)/30 and report deltaPosition 2s/30
# and velocity 2s; "Applied" ones (root motion applied, the graph) move on
# by that from x = 10, 20 and 30, so at frame f they stand at
# x0 + 2 s (f + 1)/30. Two more start a transition and cross-fade to a
# third state while it runs, one on flat frames and one kept on its graph
# by a do-nothing behaviour: their x matches at every frame, and neither
# jumps back. Frames of exactly 1/30 s; tolerance 1e-4 (5e-4 where steps
# add up). Batch mode; exit code 0.
#   PlayAnimatorSpeedsGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
play_in_batch_mode
python3 - "$log" <<'PY' || fail "the logged motion differs from the hand-worked values"
import math, sys
seen = {}
fades = {}
for line in open(sys.argv[1]):
    w = line.split()
    if line.startswith("fade "):
        fades.setdefault(w[1], {})[int(w[3])] = float(w[5])
        continue
    if not line.startswith("object "):
        continue
    kind, speed = w[1].split("_")
    speed = float(speed)
    frame = int(w[3])
    delta, velocity, position = float(w[5]), float(w[7]), float(w[9])
    t = speed * (frame + 1) / 30.0
    if kind == "Read":
        want_p, tol = 1 + 2 * math.fmod(t, 2.0), 1e-4
    else:
        want_p, tol = {0.5: 10, 1.0: 20, 2.0: 30}[speed] + 2 * t, 5e-4
    for what, got, want, tolerance in [("delta", delta, 2 * speed / 30, 1e-5), ("velocity", velocity, 2 * speed, 1e-4),
                                       ("position", position, want_p, tol)]:
        if abs(got - want) > tolerance:
            print("%s frame %d: %s %r, want %r" % (w[1], frame, what, got, want))
            sys.exit(1)
    seen.setdefault(w[1], []).append(frame)
frames = list(range(0, 61, 15))
names = ["%s_%g" % (k, s) for k in ("Read", "Applied") for s in (0.5, 1, 2)]
if sorted(seen) != sorted(names) or any(seen[n] != frames for n in names):
    print("saw lines of %s" % seen)
    sys.exit(1)
flat, graph = fades.get("Fade_Flat", {}), fades.get("Fade_Graph", {})
if sorted(flat) != list(range(8, 31)) or sorted(graph) != list(range(8, 31)):
    print("fade frames: %s %s" % (sorted(flat), sorted(graph)))
    sys.exit(1)
for f in range(8, 31):
    if abs(flat[f] - graph[f]) > 1e-4:
        print("frame %d: flat x %r, graph x %r" % (f, flat[f], graph[f]))
        sys.exit(1)
    # A blend moves at most a few units a frame here; a pop jumps back.
    if f > 8 and abs(flat[f] - flat[f - 1]) > 3:
        print("frame %d: x jumps from %r to %r" % (f, flat[f - 1], flat[f]))
        sys.exit(1)
PY
echo "OK"
