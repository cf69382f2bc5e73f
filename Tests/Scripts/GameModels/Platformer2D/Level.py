"""What the 2D level's queries find, worked out from the description's boxes
and circles with ray-slab and ray-circle intersections (LevelProbe2D.cs
asks in the first fixed step, before anything has moved), and the floating
crate's push and spin."""
import json
import math
import os
from Geometry import dot, ray_box, ray_sphere as ray_circle, sub, unit

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..",
                           "Tools", "GameBuilder", "TestGames", "Checked", "Platformer2D.json")
LAYERS = {"Default": 0, "TransparentFX": 1, "Ignore Raycast": 2, "Water": 4, "UI": 5}
ALL_LAYERS = -1
DEFAULT_RAYCAST_LAYERS = ~(1 << 2)
INF = float("inf")
# The kit keeps a skin of 0.01 around every polygon; shape casts stop
# within it, so their distances carry that much.
SKIN = 0.01


def description():
    with open(DESCRIPTION) as f:
        return json.load(f)


def colliders():
    found = []
    for o in description()["scenes"][0]["objects"]:
        position = o.get("position", [0, 0, 0])[:2]
        layer = o.get("layer", 0)
        layer = LAYERS[layer] if isinstance(layer, str) else layer
        classes = [c["class"] for c in o["components"]]
        for c in o["components"]:
            fields = c.get("fields", {})
            shape = {"name": o["name"], "layer": layer, "trigger": fields.get("m_IsTrigger", False),
                     "body": "Rigidbody2D" in classes}
            if c["class"] == "BoxCollider2D":
                shape.update(kind="box", center=position, half=[s / 2 for s in fields.get("m_Size", [1, 1])])
            elif c["class"] == "CircleCollider2D":
                shape.update(kind="circle", center=position, radius=fields.get("m_Radius", 0.5))
            else:
                continue
            found.append(shape)
    return found












def seen(shape, mask, triggers=True):
    return (mask >> shape["layer"]) & 1 and (triggers or not shape["trigger"])


def raycast_all(origin, direction, distance=INF, mask=DEFAULT_RAYCAST_LAYERS, triggers=True):
    direction = unit(direction)
    hits = []
    for shape in colliders():
        if not seen(shape, mask, triggers):
            continue
        hit = ray_box(origin, direction, shape) if shape["kind"] == "box" else ray_circle(origin, direction, shape)
        if hit and hit[0] <= distance:
            hits.append({"distance": hit[0], "normal": hit[1], "name": shape["name"], "body": shape["body"],
                         "point": [o + hit[0] * d for o, d in zip(origin, direction)]})
    return sorted(hits, key=lambda h: h["distance"])


def raycast(*args, **kwargs):
    hits = raycast_all(*args, **kwargs)
    return hits[0] if hits else None


def linecast_all(start, end, mask=DEFAULT_RAYCAST_LAYERS):
    d = sub(end, start)
    return raycast_all(start, d, math.sqrt(dot(d, d)), mask)


def linecast(start, end, mask=DEFAULT_RAYCAST_LAYERS):
    hits = linecast_all(start, end, mask)
    return hits[0] if hits else None


def box_distance(point, box):
    outside = [max(0.0, abs(p - c) - h) for p, c, h in zip(point, box["center"], box["half"])]
    return math.sqrt(dot(outside, outside))


def overlap_circle(center, radius, mask=DEFAULT_RAYCAST_LAYERS):
    found = []
    for shape in colliders():
        if not seen(shape, mask):
            continue
        if shape["kind"] == "box":
            inside = box_distance(center, shape) < radius
        else:
            inside = math.sqrt(dot(sub(center, shape["center"]), sub(center, shape["center"]))) < radius + shape["radius"]
        if inside:
            found.append(shape["name"])
    return found


def overlap_area(a, b, mask=DEFAULT_RAYCAST_LAYERS):
    area = {"center": [(x + y) / 2 for x, y in zip(a, b)], "half": [abs(x - y) / 2 for x, y in zip(a, b)]}
    found = []
    for shape in colliders():
        if not seen(shape, mask):
            continue
        if shape["kind"] == "box":
            inside = all(abs(p - q) < h1 + h2 for p, q, h1, h2 in
                         zip(area["center"], shape["center"], area["half"], shape["half"]))
        else:
            inside = box_distance(shape["center"], area) < shape["radius"]
        if inside:
            found.append(shape["name"])
    return found


def name(found):
    return found[0] if found else "none"


def crate(e, steps):
    objects = {o["name"]: o for o in description()["scenes"][0]["objects"]}
    crate = objects["Crate"]
    fields = crate["components"][0]["fields"]
    mass, drag, angular_drag = fields["m_Mass"], fields["m_LinearDrag"], fields["m_AngularDrag"]
    dt = description()["settings"]["time"]["Fixed Timestep"]
    inertia = mass * (1 + 1) / 12  # a unit box about its centre
    v = 2.0 / mass
    w = 0.5 / inertia
    e["crate.velocity"] = [v, 0]
    e["crate.angularVelocity"] = math.degrees(w)
    e["crate.inertia"] = inertia
    e["crate.drag"] = drag
    e["crate.angularDrag"] = angular_drag
    # Each step: velocities damped by 1 / (1 + dt * drag), then positions
    # moved by the new velocities; no gravity on the crate.
    x, angle = crate["position"][0], 0.0
    for _ in range(steps):
        v /= 1 + dt * drag
        w /= 1 + dt * angular_drag
        x += v * dt
        angle += w * dt
    e["crate.later.velocity"] = [v, 0]
    e["crate.later.angularVelocity"] = math.degrees(w)
    e["crate.later.rotation"] = math.degrees(angle)
    e["crate.later.position"] = [x, crate["position"][1]]


def expected():
    e = {}
    eye, far = [5, 2], [12, 2]
    wall = linecast(eye, far)
    e["line.wall"] = wall is not None
    e["line.wall.point"] = wall["point"]
    e["line.wall.distance"] = wall["distance"]
    e["line.wall.fraction"] = wall["distance"] / math.sqrt(dot(sub(far, eye), sub(far, eye)))
    e["line.wall.normal"] = wall["normal"]
    e["line.wall.collider"] = wall["name"]
    e["line.short"] = linecast(eye, [7, 2]) is not None
    back = linecast(far, eye)
    e["line.back.distance"] = back["distance"]
    e["line.back.normal"] = back["normal"]
    e["line.otherLayer"] = linecast(eye, far, 1 << LAYERS["Water"]) is not None
    e["line.overTheWall"] = linecast([5, 4], [12, 4]) is not None
    e["line.all"] = len(linecast_all([-12, 5], [12, 5]))

    down = [0, -1]
    hit = raycast([2, 3], down)
    e["coinRay.default"] = hit["name"]
    e["coinRay.default.distance"] = hit["distance"]
    hit = raycast([2, 3], down, 10, ALL_LAYERS)
    e["coinRay.all"] = hit["name"]
    e["coinRay.all.distance"] = hit["distance"]
    e["coinRay.all.point"] = hit["point"]
    e["coinRay.noTriggers"] = raycast([2, 3], down, 10, ALL_LAYERS, triggers=False)["name"]
    e["coinRay.tooDeep"] = False  # every collider lies at depth 0, below the minimum of 1
    head = raycast([0, 5], down)
    e["headRay.transform"] = head["name"]
    e["headRay.distance"] = head["distance"]
    e["headRay.hasRigidbody"] = head["body"]
    e["headRay.tooShort"] = raycast([0, 5], down, 1) is not None
    e["headRay.longDirection.distance"] = raycast([0, 5], [0, -3], 10)["distance"]
    e["rayAll.default"] = len(raycast_all([3, 3], down))
    e["rayAll.all"] = len(raycast_all([3, 3], down, 10, ALL_LAYERS))
    e["rayNonAlloc.capped"] = min(1, len(raycast_all([3, 3], down, 10, ALL_LAYERS)))
    e["bad.zeroDirection"] = False
    e["bad.nanOrigin"] = False
    e["bad.nanDirection"] = False
    e["bad.nullResults"] = 0

    e["point.ground"] = name(overlap_circle([0, 0], 1e-9))
    e["point.air"] = name(overlap_circle([0, 1.5], 1e-9))
    e["point.coin.default"] = name(overlap_circle([2, 1], 1e-9))
    e["point.coin.all"] = name(overlap_circle([2, 1], 1e-9, ALL_LAYERS))
    e["circle.coins"] = len(overlap_circle([2.5, 1], 1, ALL_LAYERS))
    e["circle.coins.default"] = len(overlap_circle([2.5, 1], 1))
    e["circle.small"] = bool(overlap_circle([2.5, 1], 0.2, ALL_LAYERS))
    e["circle.nonAlloc"] = min(8, len(overlap_circle([-4, 1], 0.6, ALL_LAYERS)))
    e["area.coins"] = len(overlap_area([1.5, 0.8], [3.5, 1.2], ALL_LAYERS))
    e["area.player"] = name(overlap_area([-1, 0.6], [1, 3]))
    ground = [s for s in colliders() if s["name"] == "Ground"][0]
    e["ground.inside"] = box_distance([0, 0.4], ground) == 0
    e["ground.outside"] = box_distance([0, 0.6], ground) == 0
    e["ground.bounds"] = ground["center"] + [0] + ground["half"] + [0]
    e["ground.isTrigger"] = False
    e["ground.attachedRigidbody"] = True  # no body: the check is "== null"
    e["coin.isTrigger"] = True

    # A circle of radius 0.5 dropped from (-4, 3): coin C is on a layer the
    # default mask leaves out, so it meets the ground's top.
    top = ground["center"][1] + ground["half"][1]
    e["circleCast.collider"] = "Ground"
    e["circleCast.distance"] = Near(3 - 0.5 - top, SKIN)
    e["circleCast.point"] = Near([-4, top], SKIN)
    e["circleCast.normal"] = [0, 1]
    e["circleCast.short"] = 3 - 0.5 - top - SKIN <= 1.9
    # A unit box dropped from (0, 5) meets the player's top at 3.5.
    e["boxCast.collider"] = "Player"
    e["boxCast.distance"] = Near(5 - 0.5 - 3.5, SKIN)
    # A thin circle down through coin B (all layers): the coin and the ground.
    e["circleCast.all"] = 2

    crate(e, 50)
    return e
