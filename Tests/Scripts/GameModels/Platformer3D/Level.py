"""What the level's queries find, worked out from the description's boxes
and spheres with ray-slab and ray-sphere intersections (LevelProbe.cs asks
before anything has moved, so every collider is where the description puts
it)."""
import json
import math
import os
from Geometry import dot, ray_box, ray_sphere, sub, unit

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..",
                           "Tools", "GameBuilder", "TestGames", "Checked", "Platformer3D.json")
LAYERS = {"Default": 0, "TransparentFX": 1, "Ignore Raycast": 2, "Water": 4, "UI": 5}
ALL_LAYERS = -1
DEFAULT_RAYCAST_LAYERS = ~(1 << 2)
INF = float("inf")


def colliders():
    with open(DESCRIPTION) as f:
        scene = json.load(f)["scenes"][0]
    found = []
    for o in scene["objects"]:
        position = o.get("position", [0, 0, 0])
        scale = o.get("scale", [1, 1, 1])
        layer = o.get("layer", 0)
        layer = LAYERS[layer] if isinstance(layer, str) else layer
        classes = [c["class"] for c in o["components"]]
        for c in o["components"]:
            fields = c.get("fields", {})
            shape = {"name": o["name"], "layer": layer, "trigger": fields.get("m_IsTrigger", False),
                     "body": "Rigidbody" in classes}
            if c["class"] == "BoxCollider":
                shape.update(kind="box", center=position, half=[s / 2 for s in scale])
            elif c["class"] == "SphereCollider":
                shape.update(kind="sphere", center=position, radius=fields.get("m_Radius", 0.5) * max(scale))
            else:
                continue
            found.append(shape)
    return found












def seen(shape, mask, triggers):
    return (mask >> shape["layer"]) & 1 and (triggers or not shape["trigger"])


def raycast_all(origin, direction, max_distance=INF, mask=DEFAULT_RAYCAST_LAYERS, triggers=True, only=None):
    direction = unit(direction)
    hits = []
    for shape in colliders():
        if not seen(shape, mask, triggers) or (only and shape["name"] != only):
            continue
        hit = ray_box(origin, direction, shape) if shape["kind"] == "box" else ray_sphere(origin, direction, shape)
        if hit and hit[0] <= max_distance:
            point = [o + hit[0] * d for o, d in zip(origin, direction)]
            hits.append({"distance": hit[0], "normal": hit[1], "point": point, "name": shape["name"],
                         "body": shape["body"]})
    return sorted(hits, key=lambda h: h["distance"])


def raycast(*args, **kwargs):
    hits = raycast_all(*args, **kwargs)
    return hits[0] if hits else None


def linecast(start, end, mask=DEFAULT_RAYCAST_LAYERS):
    d = sub(end, start)
    return raycast(start, d, math.sqrt(dot(d, d)), mask)


def box_distance(point, box):
    """The distance from a point to a box (0 inside)."""
    outside = [max(0.0, abs(p - c) - h) for p, c, h in zip(point, box["center"], box["half"])]
    return math.sqrt(dot(outside, outside))


def overlap_sphere(center, radius, mask=ALL_LAYERS, triggers=True):
    found = []
    for shape in colliders():
        if not seen(shape, mask, triggers):
            continue
        if shape["kind"] == "box":
            inside = box_distance(center, shape) < radius
        else:
            d = sub(center, shape["center"])
            inside = math.sqrt(dot(d, d)) < radius + shape["radius"]
        if inside:
            found.append(shape["name"])
    return found


def overlap_box(center, half, mask=ALL_LAYERS, triggers=True):
    query = {"center": center, "half": half}
    found = []
    for shape in colliders():
        if not seen(shape, mask, triggers):
            continue
        if shape["kind"] == "box":
            inside = all(abs(a - b) < h1 + h2 for a, b, h1, h2 in
                         zip(center, shape["center"], half, shape["half"]))
        else:
            inside = box_distance(shape["center"], query) < shape["radius"]
        if inside:
            found.append(shape["name"])
    return found


def drop_onto(bottom, footprint, mask=DEFAULT_RAYCAST_LAYERS):
    """A shape swept straight down: the distance until its lowest point
    (bottom) meets the top face of a box under its footprint (x, z), and
    that box's name."""
    best = None
    for shape in colliders():
        if shape["kind"] != "box" or not seen(shape, mask, True):
            continue
        c, h = shape["center"], shape["half"]
        if abs(footprint[0] - c[0]) > h[0] or abs(footprint[1] - c[2]) > h[2]:
            continue
        top = c[1] + h[1]
        if bottom >= top and (best is None or bottom - top < best[0]):
            best = (bottom - top, shape["name"], top)
    return best


def expected():
    e = {}
    eye, far = [5, 2, 0], [12, 2, 0]
    wall = linecast(eye, far)
    e["line.wall"] = wall is not None
    e["line.wall.point"] = wall["point"]
    e["line.wall.distance"] = wall["distance"]
    e["line.wall.normal"] = wall["normal"]
    e["line.wall.collider"] = wall["name"]
    e["line.short"] = linecast(eye, [7, 2, 0]) is not None
    back = linecast(far, eye)
    e["line.back"] = back is not None
    e["line.back.distance"] = back["distance"]
    e["line.back.normal"] = back["normal"]
    e["line.otherLayer"] = linecast(eye, far, 1 << LAYERS["Water"]) is not None
    e["line.overTheWall"] = linecast([5, 4, 0], [12, 4, 0]) is not None
    e["line.point"] = False  # no direction to cast along

    above_coin = [2, 3, 0]
    down = [0, -1, 0]
    hit = raycast(above_coin, down)
    e["coinRay.default"] = hit["name"]
    e["coinRay.default.distance"] = hit["distance"]
    hit = raycast(above_coin, down, 10, ALL_LAYERS, True)
    e["coinRay.all"] = hit["name"]
    e["coinRay.all.distance"] = hit["distance"]
    e["coinRay.all.point"] = hit["point"]
    e["coinRay.ignore"] = raycast(above_coin, down, 10, ALL_LAYERS, False)["name"]

    head = raycast([0, 5, 0], down)
    e["headRay.hit"] = head is not None
    e["headRay.distance"] = head["distance"]
    e["headRay.transform"] = head["name"]
    e["headRay.hasRigidbody"] = head["body"]
    e["headRay.tooShort"] = raycast([0, 5, 0], down, 1) is not None
    e["headRay.long"] = raycast([0, 5, 0], down, 1.6) is not None
    e["headRay.longDirection.distance"] = raycast([0, 5, 0], [0, -3, 0], 10)["distance"]
    floor = raycast([0, 5, 0], down, 10, only="Floor")
    e["floorRay.hit"] = floor is not None
    e["floorRay.distance"] = floor["distance"]
    e["floorRay.short"] = raycast([0, 5, 0], down, 4, only="Floor") is not None

    above_b = [3, 3, 0]
    e["rayAll.default"] = len(raycast_all(above_b, down))
    e["rayAll.all"] = len(raycast_all(above_b, down, 10, ALL_LAYERS, True))
    e["rayNonAlloc.capped"] = min(1, len(raycast_all(above_b, down, 10, ALL_LAYERS, True)))

    between = [2.5, 1, 0]
    e["overlap.coins"] = len(overlap_sphere(between, 1))
    e["overlap.coins.ignore"] = len(overlap_sphere(between, 1, ALL_LAYERS, False))
    e["overlap.coins.default"] = len(overlap_sphere(between, 1, DEFAULT_RAYCAST_LAYERS))
    e["overlap.small"] = len(overlap_sphere(between, 0.2))
    e["overlap.nonAlloc"] = min(8, len(overlap_sphere([-4, 1, 0], 0.6)))
    e["overlap.box"] = len(overlap_box(between, [1, 0.2, 0.2]))
    e["overlap.player"] = overlap_sphere([0, 3, 0], 0.1) == ["Player"]
    e["check.coin"] = bool(overlap_sphere([-4, 1, 0], 0.3, DEFAULT_RAYCAST_LAYERS))
    e["check.coin.all"] = bool(overlap_sphere([-4, 1, 0], 0.3, ALL_LAYERS))
    e["check.nearFloor"] = bool(overlap_sphere([0, 0.9, 0], 0.3, DEFAULT_RAYCAST_LAYERS))
    e["check.onFloor"] = bool(overlap_sphere([0, 0.9, 0], 0.5, DEFAULT_RAYCAST_LAYERS))
    e["check.box"] = bool(overlap_box([0, 1.2, 0], [0.5, 0.6, 0.5], DEFAULT_RAYCAST_LAYERS))
    e["check.box.floor"] = bool(overlap_box([0, 1.2, 0], [0.5, 0.75, 0.5], DEFAULT_RAYCAST_LAYERS))

    floor_box = [s for s in colliders() if s["name"] == "Floor"][0]
    e["floor.bounds"] = list(floor_box["center"]) + list(floor_box["half"])
    e["floor.closest"] = [min(max(p, c - h), c + h) for p, c, h in
                          zip([20, 3, 1], floor_box["center"], floor_box["half"])]
    e["floor.isTrigger"] = False
    e["floor.attachedRigidbody"] = True  # no body: the check is "== null"
    e["coin.isTrigger"] = True

    # Sweeps straight down: a sphere (radius 0.5) over coin C, which the
    # default mask does not see; a unit box over the player; a capsule
    # lying along z.
    sphere = drop_onto(3 - 0.5, (-4, 0))
    e["sphereCast.hit"] = sphere is not None
    e["sphereCast.distance"] = sphere[0]
    e["sphereCast.point"] = [-4, sphere[2], 0]
    e["sphereCast.ray"] = sphere[0] <= 1.9
    player_top = 3 + 0.5
    e["boxCast.hit"] = True
    e["boxCast.distance"] = (5 - 0.5) - player_top
    e["boxCast.collider"] = "Player"
    capsule = drop_onto(3 - 0.25, (-6, 0))
    e["capsuleCast.hit"] = capsule is not None and capsule[0] <= 5
    e["capsuleCast.distance"] = capsule[0]

    # Bad input: no direction, or a position that is no number, finds
    # nothing; a negative length reaches nothing; no array, no hits.
    e["bad.zeroDirection"] = False
    e["bad.nanOrigin"] = False
    e["bad.nanDirection"] = False
    e["bad.nanAll"] = 0
    e["bad.negativeDistance"] = False
    e["bad.nullResults"] = 0
    e["bad.nullOverlapResults"] = 0
    return e
