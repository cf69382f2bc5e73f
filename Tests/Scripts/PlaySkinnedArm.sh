#!/usr/bin/env bash
# Plays the skinned-arm game (Tools/GameBuilder/TestGames/SkinnedArm) in
# batch mode, on the null device, and checks what its script logs against a
# double-precision skin computed here from the description: the arm's
# forearm bent 45 degrees about Z, the quad's blend shape at 60, and the
# combination of both with the quad mirrored.
#   PlaySkinnedArm.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$4"
log="$work/player.log"

"$builder" build "$description" "$work/QueltPlayer_Data" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the game builder failed"; }
place_player "$player" "$work/QueltPlayer" || fail "could not copy the player"

"$work/QueltPlayer" -batchmode -logfile "$log" >"$work/out.txt" 2>&1 &
wait_for_player $!
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/out.txt")"

python3 - "$log" "$description" <<'PY' || fail "the logged values are wrong"
import json, math, sys

lines = [l.rstrip("\n") for l in open(sys.argv[1], errors="replace")]
game = json.load(open(sys.argv[2]))
assets = {a["name"]: a for a in game["assets"]}
errors = []

def logged(prefix):
    return [l[len(prefix):].split() for l in lines if l.startswith(prefix)]

def mul(a, b):  # column-major 4x4
    return [sum(a[r + 4 * k] * b[k + 4 * c] for k in range(4)) for c in range(4) for r in range(4)]

def apply(m, p):
    return [m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] for r in range(3)]

angle = math.radians(45)
rotation = [math.cos(angle), math.sin(angle), 0, 0, -math.sin(angle), math.cos(angle), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
translation = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1]
identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
# Bone poses relative to the renderer (the baking root): bone 0 at the
# renderer, bone 1 one unit along X, rotated.
poses = [identity, mul(translation, rotation)]
arm = assets["Arm"]
skins = [mul(poses[i], arm["bindposes"][i]) for i in range(2)]
expected_arm = []
for p, w in zip(arm["vertices"], arm["boneWeights"]):
    out = [0.0, 0.0, 0.0]
    for bone, weight in zip(w["bones"], w["weights"]):
        q = apply(skins[bone], p)
        out = [o + weight * v for o, v in zip(out, q)]
    expected_arm.append(out)

quad = assets["Shape Quad"]
frame = quad["blendShapes"][0]["frames"][0]
expected_quad = [[v + 0.6 * d for v, d in zip(p, delta)] for p, delta in zip(quad["vertices"], frame["vertices"])]

def check_points(prefix, expected):
    got = logged(prefix)
    if len(got) != len(expected):
        errors.append("%d lines %r, expected %d" % (len(got), prefix, len(expected)))
        return
    for words in got:
        index = int(words[0])
        point = [float(w) for w in words[1:]]
        if any(abs(a - b) > 1e-5 for a, b in zip(point, expected[index])):
            errors.append("%s%d: %s, expected %s" % (prefix, index, point, expected[index]))

check_points("Skinned arm ", expected_arm)
check_points("Skinned quad ", expected_quad)
if logged("Skinned weight ") != [["60"]]:
    errors.append("weight: %s" % logged("Skinned weight "))
if logged("Skinned bones ") != [["2", "Bone1", "Arm"]]:
    errors.append("bones: %s" % logged("Skinned bones "))
# 16 + 4 vertices, two sub-meshes; the mirrored quad's triangles (0, 2, 1,
# 0, 3, 2) + 16 come in reverse order.
if logged("Skinned combined ") != [["20", "2", "18", "19", "16"]]:
    errors.append("combined: %s" % logged("Skinned combined "))
for e in errors:
    print(e)
sys.exit(1 if errors else 0)
PY
