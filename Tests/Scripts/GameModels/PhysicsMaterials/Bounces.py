"""Six balls with asset materials dropped with their bottoms 2 m above a
floor of bounciness 0.5 (average). The pair's bounciness combines by the
higher of the two modes (average 0 < minimum 1 < multiply 2 < maximum 3);
a ball leaving the floor at e times its impact speed v = sqrt(2 g h) rises
(e v)^2 / 2g = e^2 h. The kit finds the contact at the start of a step, up
to one step's travel v dt into the floor, and the rebound starts from
there: each height is good to that travel."""
import json
import math
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..",
                           "Tools", "GameBuilder", "TestGames", "Checked", "PhysicsMaterials.json")
G = 9.81
COMBINES = ["Average", "Minimum", "Multiply", "Maximum"]


def combine(a, b, mode_a, mode_b):
    mode = max(mode_a, mode_b)
    if mode == 1:
        return min(a, b)
    if mode == 2:
        return a * b
    if mode == 3:
        return max(a, b)
    return (a + b) / 2


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    dt = game["settings"]["time"]["Fixed Timestep"]
    materials = {a["name"]: a["fields"] for a in game["assets"]}
    objects = game["scenes"][0]["objects"]
    floor = next(o for o in objects if o["name"] == "Floor")
    floor_top = floor["position"][1] + floor["scale"][1] / 2
    floor_material = materials[floor["components"][0]["fields"]["m_Material"]["asset"]]
    e = {}
    for o in objects:
        classes = [c["class"] for c in o["components"]]
        if "Bouncer" not in classes:
            continue
        name = o["name"]
        collider = next(c for c in o["components"] if c["class"] == "SphereCollider")
        mine = materials[collider["fields"]["m_Material"]["asset"]]
        radius = collider["fields"].get("m_Radius", 0.5)
        drop = o["position"][1] - radius - floor_top
        bounce = combine(mine["bounciness"], floor_material["bounciness"],
                         mine.get("bounceCombine", 0), floor_material.get("bounceCombine", 0))
        impact = math.sqrt(2 * G * drop)
        rise = bounce * bounce * drop
        travel = impact * dt
        e[name + ".material"] = collider["fields"]["m_Material"]["asset"]
        e[name + ".bounciness"] = mine["bounciness"]
        e[name + ".bounceCombine"] = COMBINES[mine.get("bounceCombine", 0)]
        e[name + ".hit"] = "Floor"
        e[name + ".rebound"] = Near(rise, travel / (1 + rise))
    return e
