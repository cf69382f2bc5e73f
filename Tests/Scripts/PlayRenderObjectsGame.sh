#!/usr/bin/env bash
# Plays the rendering-objects game (Tools/GameBuilder/TestGames/RenderObjects)
# in batch mode on the null device and checks what its scripts log: the quad
# built from script, the player's own recoloured material beside the shared
# one, the crate's property block, the camera's solid background, the line
# material's shader found by name, and each object's screen point, which this
# script projects itself from the camera's position, field of view and
# pixel size.
#   PlayRenderObjectsGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
base="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$base"
log="$work/player.log"

"$builder" build "$description" "$work/QueltPlayer_Data" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the game builder failed"; }
[ -s "$work/build.log" ] && fail "the build printed: $(cat "$work/build.log")"
place_player "$player" "$work/QueltPlayer" || fail "could not copy the player"

"$work/QueltPlayer" -batchmode -logfile "$log" &
wait_for_player $!
[ "$rc" -eq 0 ] || fail "exit code $rc"

python3 - "$log" <<'PY' || fail "the logged values are wrong"
import math, struct, sys

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]

lines = [l.rstrip("\n") for l in open(sys.argv[1], errors="replace") if l.startswith("RenderObjects ")]
errors = []

def line(prefix):
    found = [l for l in lines if l.startswith(prefix)]
    if not found:
        errors.append("no line: " + prefix)
        return None
    return found[0][len(prefix):]

def expect(prefix, rest):
    got = line(prefix)
    if got is not None and got != rest:
        errors.append("line %r, expected %r" % (prefix + got, prefix + rest))

def rgba(r, g, b, a=1.0):
    return "RGBA(%.3f, %.3f, %.3f, %.3f)" % (r, g, b, a)

# The mesh as the script gave it, read back through the filter.
expect("RenderObjects quad ", "4 vertices 6 indices 4 normals 4 uv 4 colors " + rgba(0.3, 0.5, 1.0))
# The player reads its own instance; the shared material keeps its white.
expect("RenderObjects player ", rgba(0.9, 0.3, 0.2) + " own True shared " + rgba(1, 1, 1))
# The block holds the tint; the crate's material is still the shared one.
expect("RenderObjects crate ", rgba(0.2, 0.9, 0.5) + " shared True " + rgba(1, 1, 1))

camera = line("RenderObjects camera ")
width = height = None
if camera is not None:
    words = camera.split(" ", 1)
    rest = words[1].rsplit(" ", 4)
    if words[0] != "SolidColor" or rest[0] != rgba(0.1, 0.2, 0.3):
        errors.append("camera: %r" % camera)
    width, height = int(rest[1]), int(rest[2])
    if float(rest[3]) != 60.0:
        errors.append("field of view %s, expected the camera's default 60" % rest[3])
    if abs(float(rest[4]) - width / height) > 1e-6:
        errors.append("aspect %s for %d x %d" % (rest[4], width, height))
# Batch mode renders no camera, so OnPostRender never draws the lines.
expect("RenderObjects line material ", "Quelt/VertexColor")
if line_count := [l for l in lines if l.startswith("RenderObjects lines ")]:
    errors.append("lines drawn in batch mode: %r" % line_count)

# Camera at (0, 0, -10) looking along +Z with a 60 degree vertical field of
# view: a point d in front of it and (x, y) off its axis lands at
# ((x / (d t a) + 1) / 2 W, (y / (d t) + 1) / 2 H) with t = tan 30 degrees
# and a = W / H; the third value is d.
if width:
    t = math.tan(math.radians(30.0))
    a = width / height
    for name, (x, y, z) in (("Player", (-2.5, 0.8, 0.0)), ("Crate", (2.5, 0.8, 0.0)),
                                 ("Bystander", (0.0, 3.0, 2.0)), ("Quad", (0.0, -2.0, 0.0))):
        got = line("RenderObjects screen %s " % name)
        if got is None:
            continue
        d = z + 10.0
        want = ((x / (d * t * a) + 1) / 2 * width, (y / (d * t) + 1) / 2 * height, d)
        values = [float(v) for v in got.split()]
        if len(values) != 3 or any(abs(g - w) > 1e-3 for g, w in zip(values, want)):
            errors.append("%s at %r, expected %r" % (name, values, want))
        else:
            print("%s at %.4f %.4f %.4f" % (name, *want))

for e in errors:
    print(e)
sys.exit(1 if errors else 0)
PY
grep -qE "error|Exception" <(grep -v "^RenderObjects " "$log") && fail "the log has errors"
echo "OK"
