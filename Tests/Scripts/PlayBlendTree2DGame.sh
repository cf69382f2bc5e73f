#!/usr/bin/env bash
# Three rigs steer 2D blend trees over five clips that each hold the rig's
# Body at its child's position (centre, east, north, west, south), so Body
# stands at the weighted sum of the positions: a freeform cartesian tree,
# a freeform directional one and a simple directional one. Python works the
# weights out from the positions alone: gradient bands in cartesian and in
# polar space, and for the simple tree the barycentric weights of the
# triangle of the centre and the two directions around the input
# (normalised outside it). The cartesian rig has a second layer that plays
# Body at (9, 9, 9) and Arm at (0, 5, 0) at full weight through a mask
# naming Arm alone: Arm follows it, Body keeps the tree's pose. The game's
# sorting layers are Background, Default and Foreground with IDs 1, 0, 2,
# and a cube's renderer names Foreground. Batch mode; exit code 0.
#   PlayBlendTree2DGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
play_in_batch_mode
grep -qxF "sorting layers Background=1@-1 Default=0@0 Foreground=2@1 front Foreground 2 3" "$log" ||
  fail "the sorting layers differ from the description"
python3 - "$log" <<'PY' || fail "the blended poses differ from the worked-out weights"
import math, sys
P = [(0.0, 0.0), (1.0, 0.0), (0.0, 1.0), (-1.0, 0.0), (0.0, -1.0)]

def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]

def norm(w):
    s = sum(w)
    return [x / s for x in w]

def cartesian(v):
    w = []
    for i, p in enumerate(P):
        h = 1.0
        for j, q in enumerate(P):
            if i == j:
                continue
            d = (q[0] - p[0], q[1] - p[1])
            h = min(h, 1 - dot((v[0] - p[0], v[1] - p[1]), d) / dot(d, d))
        w.append(max(h, 0.0))
    return norm(w)

def angle(a, b):
    # Signed angle from a to b.
    return math.atan2(a[0] * b[1] - a[1] * b[0], dot(a, b))

def directional(v):
    mv = math.hypot(*v)
    w = []
    for i, p in enumerate(P):
        mp = math.hypot(*p)
        ai = 0.0 if mv == 0 or mp == 0 else angle(p, v)
        h = 1 - abs(ai) / math.pi
        for j, q in enumerate(P):
            if i == j:
                continue
            mq = math.hypot(*q)
            k = 2 / (mp + mq)
            # The pair's polar step: (angle, magnitude step over the mean).
            a = 0.0 if mp == 0 or mq == 0 else angle(p, q)
            l = (mq - mp) * k
            r, o = ai, mv - mp
            if mp == 0:
                a = 0.0 if mv == 0 else angle(q, v)
            elif mq == 0:
                a = r
            h = min(h, 1 - (a * r + l * k * o) / (a * a + l * l))
        w.append(max(h, 0.0))
    return norm(w)

def simple(v):
    w = [0.0] * 5
    if v == (0.0, 0.0):
        w[0] = 1.0
        return w
    # The two directions around v; v = a p1 + b p2.
    dirs = sorted(range(1, 5), key=lambda i: math.atan2(P[i][1], P[i][0]))
    t = math.atan2(v[1], v[0])
    for n in range(4):
        i, j = dirs[n], dirs[(n + 1) % 4]
        ti, tj = math.atan2(P[i][1], P[i][0]), math.atan2(P[j][1], P[j][0])
        span = (tj - ti) % (2 * math.pi)
        if (t - ti) % (2 * math.pi) <= span:
            det = P[i][0] * P[j][1] - P[i][1] * P[j][0]
            a = (v[0] * P[j][1] - v[1] * P[j][0]) / det
            b = (P[i][0] * v[1] - P[i][1] * v[0]) / det
            if a + b > 1:
                a, b = a / (a + b), b / (a + b)
            w[i], w[j], w[0] = a, b, 1 - a - b
            return w

models = {"Cartesian": cartesian, "Directional": directional, "Simple": simple}
seen = {}
for line in open(sys.argv[1]):
    if not line.startswith("rig "):
        continue
    t = line.split()
    name, v = t[1], (float(t[3]), float(t[4]))
    body = [float(x) for x in t[6:9]]
    arm = [float(x) for x in t[10:13]]
    w = models[name](v)
    want = [sum(wi * p[0] for wi, p in zip(w, P)), sum(wi * p[1] for wi, p in zip(w, P)), 0.0]
    want_arm = [0.0, 5.0, 0.0] if name == "Cartesian" else [0.0, 0.0, 0.0]
    if any(abs(g - e) > 1e-4 for g, e in zip(body + arm, want + want_arm)):
        print("%s at %s: body %s arm %s, want %s %s" % (name, v, body, arm, want, want_arm))
        sys.exit(1)
    seen[name] = seen.get(name, 0) + 1
if seen != {"Cartesian": 8, "Directional": 8, "Simple": 8}:
    print("saw %s" % seen)
    sys.exit(1)
PY
echo "OK"
