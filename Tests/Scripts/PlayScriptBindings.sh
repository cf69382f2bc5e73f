#!/usr/bin/env bash
# Builds a game of one script (Tests/Fixtures/ScriptBindingsTour) that makes,
# parents, moves, extends and destroys a game object and seeds the random
# generator, plays it in batch mode and checks every logged value against
# the same values computed here.
#   PlayScriptBindings.sh BUILDER PLAYER WORK
set -uo pipefail
builder="$1"
player="$2"
work_base="$3"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
# A folder of its own, so that runs at once in one build folder never meet.
own_work_folder "$work_base"
log="$work/player.log"

cp "$(dirname "${BASH_SOURCE[0]}")/../Fixtures/ScriptBindingsTour/BindingsTour.cs" "$work/" ||
  fail "could not copy the script"
cat >"$work/Game.json" <<JSON
{
  "scenes": [{"name": "Start", "objects": [{"name": "Tour", "components": [{"class": "BindingsTour"}]}]}],
  "scripts": ["BindingsTour.cs"]
}
JSON
"$builder" build "$work/Game.json" "$work/QueltPlayer_Data" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the game builder failed"; }
place_player "$player" "$work/QueltPlayer" || fail "could not copy the player"

"$work/QueltPlayer" -batchmode -logfile "$log" &
wait_for_player $!
[ "$rc" -eq 0 ] || fail "exit code $rc"

python3 - "$log" <<'PY' || fail "the logged values are wrong"
import struct, sys

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]

def bits(x):
    return "%08X" % struct.unpack("<I", struct.pack("<f", x))[0]

def from_bits(text):
    return struct.unpack("<f", struct.pack("<I", int(text, 16)))[0]

lines = [l.rstrip("\n") for l in open(sys.argv[1], errors="replace") if l.startswith("Tour ")]
errors = []

def expect(prefix, rest):
    found = [l for l in lines if l.startswith(prefix)]
    if not found:
        errors.append("no line: " + prefix)
    elif found[0] != prefix + rest:
        errors.append("line %r, expected %r" % (found[0], prefix + rest))

expect("Tour parent ", "TourParent 1")
expect("Tour component ", "True True TourChild")

# The scripting generator: xorshift128 seeded as the engine seeds it.
M = 0xFFFFFFFF
x = 42
y = (1812433253 * x + 1) & M
z = (1812433253 * y + 1) & M
w = (1812433253 * z + 1) & M
def draw():
    global x, y, z, w
    t = (x ^ (x << 11)) & M
    x, y, z = y, z, w
    w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & M
    return w
unit = f32(1.0 / 8388607.0)
assert bits(unit) == "34000001"
def get_float():
    return f32((draw() & 0x7FFFFF) * unit)
value = get_float()
t = get_float()
ranged = f32(f32(t * 0.0) + f32(f32(1.0 - t) * 10.0))
integer = 0 + draw() % 100
expect("Tour random ", "%s %s %d %d" % (bits(value), bits(ranged), integer, x - (1 << 32) if x >= 1 << 31 else x))

updates = [l.split() for l in lines if l.startswith("Tour update ")]
if [u[2] for u in updates] != ["1", "2", "3", "4", "5"]:
    errors.append("updates: %r" % [u[2] for u in updates])
local = 0.0
for u in updates:
    dt = from_bits(u[3])
    if not 0.0 < dt < 1.0:
        errors.append("frame %s: delta time %r" % (u[2], dt))
    local = f32(local + dt)
    world = f32(10.0 + local)
    if u[4] != bits(local):
        errors.append("frame %s: local x %s, expected %s" % (u[2], u[4], bits(local)))
    if abs(from_bits(u[5]) - world) > 2e-6:
        errors.append("frame %s: world x %r, expected %r" % (u[2], from_bits(u[5]), world))

expect("Tour destroyed ", "True")
expect("Tour caught ", "System.NullReferenceException ''")
if any(l.startswith("Tour no exception") for l in lines):
    errors.append("the destroyed object's transform was read")

for e in errors:
    print(e)
sys.exit(1 if errors else 0)
PY
echo "OK"
