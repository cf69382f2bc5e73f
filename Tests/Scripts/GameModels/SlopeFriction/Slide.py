"""Unit boxes let go on a 30-degree slope (tan 30 = 0.577). A pair's
static and dynamic friction each combine by the higher of the two
materials' modes (average 0 < minimum 1 < multiply 2 < maximum 3). A box
whose combined static friction is above tan 30 stays; any other slides with
g (sin 30 - mu_d cos 30) once it moves. A contact counts as at rest, and
holds by static friction, while the box's speed at the start of a step is
below 0.01 m/s: a sliding box's first steps gain g (sin 30 - mu_s cos 30)
dt each."""
import json
import math
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..",
                           "Tools", "GameBuilder", "TestGames", "Checked", "SlopeFriction.json")
G = 9.81
RESTING_SPEED = 0.01


def combine(a, b, mode_a, mode_b):
    mode = max(mode_a, mode_b)
    if mode == 1:
        return min(a, b)
    if mode == 2:
        return a * b
    if mode == 3:
        return max(a, b)
    return (a + b) / 2


def material_of(o, materials):
    collider = next(c for c in o["components"] if c["class"] == "BoxCollider")
    return materials[collider["fields"]["m_Material"]["asset"]]


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    dt = game["settings"]["time"]["Fixed Timestep"]
    materials = {a["name"]: a["fields"] for a in game["assets"]}
    objects = game["scenes"][0]["objects"]
    slope = next(o for o in objects if o["name"] == "Slope")
    angle = math.radians(slope["euler"][2])
    stone = material_of(slope, materials)
    e = {}
    for o in objects:
        if "SlopeBox" not in [c["class"] for c in o["components"]]:
            continue
        name = o["name"]
        mine = material_of(o, materials)
        modes = (mine.get("frictionCombine", 0), stone.get("frictionCombine", 0))
        mu_s = combine(mine["staticFriction"], stone["staticFriction"], *modes)
        mu_d = combine(mine["dynamicFriction"], stone["dynamicFriction"], *modes)
        e[name + ".staticFriction"] = mine["staticFriction"]
        e[name + ".dynamicFriction"] = mine["dynamicFriction"]
        if mu_s > math.tan(angle):
            e[name + ".speed"] = Near(0, 0.01)
            e[name + ".acceleration"] = Near(0, 0.02)
            continue
        speeds = [0.0]
        for _ in range(50):
            mu = mu_s if speeds[-1] < RESTING_SPEED else mu_d
            speeds.append(speeds[-1] + G * (math.sin(angle) - mu * math.cos(angle)) * dt)
        e[name + ".speed"] = Near(speeds[50], 0.005)
        # The second half second slides all along.
        e[name + ".acceleration"] = Near(G * (math.sin(angle) - mu_d * math.cos(angle)), 0.005)
    return e
