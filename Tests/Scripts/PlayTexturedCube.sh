#!/usr/bin/env bash
# Plays the textured-cube game (Tools/GameBuilder/TestGames/TexturedCube) in
# batch mode, on the null device, and checks each value its script logs
# against what is computed here: the checker it paints, the sun's intensity
# and colour, the ambient colour, quality level 1 of the six the builder
# writes (also kept in the preferences), and the temporary render texture.
#   PlayTexturedCube.sh BUILDER PLAYER DESCRIPTION WORK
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

python3 - "$log" "$work/home/config" <<'PY' || fail "the logged values are wrong"
import glob, struct, sys

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]

lines = [l.rstrip("\n") for l in open(sys.argv[1], errors="replace")]
errors = []

def line(prefix):
    found = [l[len(prefix):].split() for l in lines if l.startswith(prefix)]
    if len(found) != 1:
        errors.append("%d lines %r" % (len(found), prefix))
        return None
    return found[0]

def expect_words(prefix, expected):
    words = line(prefix)
    if words is not None and words != expected:
        errors.append("%r: %s, expected %s" % (prefix, words, expected))

def expect_floats(prefix, expected, tolerance=0.0, words=None):
    if words is None:
        words = line(prefix)
    if words is None:
        return
    got = [f32(float(w)) for w in words]
    if len(got) != len(expected) or any(abs(g - f32(e)) > tolerance for g, e in zip(got, expected)):
        errors.append("%r: %s, expected %s" % (prefix, got, [f32(e) for e in expected]))

# The checker as the script paints it: texel (x, y) light when x + y is
# even, but for the mark at (1, 0).
light, dark, mark = (250, 200, 60, 255), (40, 120, 230, 255), (230, 40, 40, 255)
# 8 x 8 RGBA32 with its mipmaps (8, 4, 2, 1), point filtering (0).
expect_words("Textures checker ", ["8", "8", "4", "4", "0"])
for y in range(8):
    expected = []
    for x in range(8):
        texel = mark if (x, y) == (1, 0) else light if (x + y) % 2 == 0 else dark
        expected += [c / 255.0 for c in texel]
    # A byte read back as a float: within rounding of byte / 255.
    expect_floats("Textures row %d " % y, expected, 1e-6)
expect_words("Textures material ", ["True", "Checker"])
expect_floats("Textures light ", [0.5, 1.0, 0.8, 0.6, 1.0])
expect_floats("Textures ambient ", [0.4, 0.3, 0.2, 1.0, 1.0])
# The builder writes the engine's six default levels; the second is "Fast".
expect_words("Textures quality ", ["1", "Fast", "6"])
# 128 x 96 as asked, the null device's default render texture format
# (ARGB32, 0), 24 depth bits.
expect_words("Textures temporary ", ["128", "96", "0", "24"])
# The null device has no render textures: the script renders and reads
# nothing, and the temporary is never made on the device.
expect_words("Textures render textures ", ["False", "False"])
line("Textures rendered")
if any(l.startswith("Textures pixel ") for l in lines):
    errors.append("pixels read on the null device")
for l in lines:
    if "Exception" in l or "rror" in l or "ReadPixels" in l:
        errors.append("log: " + l)

# The quality level in the preferences: a value file holds "QRV1", its
# type, its name's length in UTF-16 units, its data's size, the name, then
# the data (a little-endian DWORD).
files = glob.glob(sys.argv[2] + "/**/queltgraphicsquality_h*.value", recursive=True)
if len(files) != 1:
    errors.append("stored quality files: %s" % files)
else:
    data = open(files[0], "rb").read()
    kind, units, size = struct.unpack_from("<III", data, 4)
    stored = struct.unpack_from("<I", data, 16 + 2 * units)[0]
    if kind != 4 or size != 4 or stored != 1:
        errors.append("stored quality: type %d, size %d, value %d" % (kind, size, stored))

for e in errors:
    print(e)
sys.exit(1 if errors else 0)
PY
echo "OK: the checker, light, ambient, quality and temporary texture as logged"
