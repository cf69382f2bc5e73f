"""The shooting range: what each hitscan shot of the turret hits (ray-sphere
and ray-box intersections against the description's colliders), the bullets'
flights, and the crates' kicks from the charges.

The turret's own settings (Turret.cs, Demolition.cs): range 100, bullet
speed 20, bullet lifetime 2 s, the eight aim points below, the boat's
destination; charges of force 20 and radius 2, set off as impulses."""
import json
import math
import os
from Geometry import add, cross, dot, length, scale, sub, unit

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..",
                           "Tools", "GameBuilder", "TestGames", "Checked", "Shooter.json")
LAYERS = {"Default": 0, "TransparentFX": 1, "Ignore Raycast": 2, "Water": 4, "UI": 5}
DEFAULT_RAYCAST_LAYERS = ~(1 << 2)
INF = float("inf")
RANGE = 100.0
BULLET_SPEED = 20.0
AIMS = [(0, 1.5, 10), (0, 1.9, 10), (0, 2.2, 10), (6, 1.5, 8), (6.4, 1.5, 8), (-6, 1, 8), (0, 10, 10),
        (0, 1.5, -10)]
FORCE, RADIUS = 20.0, 2.0


def objects():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    return game, {o["name"]: o for o in game["scenes"][0]["objects"]}


def colliders():
    _, by_name = objects()
    found = []
    for o in by_name.values():
        if "parent" in o:
            continue  # the turret's parts: the inactive bullet template only
        position = o.get("position", [0, 0, 0])
        scale = o.get("scale", [1, 1, 1])
        layer = o.get("layer", 0)
        layer = LAYERS[layer] if isinstance(layer, str) else layer
        for c in o["components"]:
            fields = c.get("fields", {})
            shape = {"name": o["name"], "layer": layer, "trigger": fields.get("m_IsTrigger", False),
                     "center": position}
            if c["class"] == "BoxCollider":
                shape.update(kind="box", half=[s / 2 for s in scale])
            elif c["class"] == "SphereCollider":
                shape.update(kind="sphere", radius=fields.get("m_Radius", 0.5) * max(scale))
            else:
                continue
            found.append(shape)
    return found
















def ray_hit(origin, direction, shape):
    if shape["kind"] == "sphere":
        oc = sub(origin, shape["center"])
        b = dot(oc, direction)
        c = dot(oc, oc) - shape["radius"] ** 2
        if b * b - c < 0:
            return None
        t = -b - math.sqrt(b * b - c)
        return t if t >= 0 else None
    near, far = -INF, INF
    for axis in range(3):
        lo = shape["center"][axis] - shape["half"][axis]
        hi = shape["center"][axis] + shape["half"][axis]
        o, d = origin[axis], direction[axis]
        if d == 0:
            if o < lo or o > hi:
                return None
            continue
        t1, t2 = sorted(((lo - o) / d, (hi - o) / d))
        near, far = max(near, t1), min(far, t2)
    return near if near <= far and near >= 0 else None


def raycast_all(origin, direction, distance, mask, triggers):
    direction = unit(direction)
    hits = []
    for shape in colliders():
        if not (mask >> shape["layer"]) & 1 or (shape["trigger"] and not triggers):
            continue
        t = ray_hit(origin, direction, shape)
        if t is not None and t <= distance:
            hits.append((t, shape["name"], add(origin, scale(direction, t))))
    return sorted(hits)


def raycast(*args):
    hits = raycast_all(*args)
    return hits[0] if hits else None


def closest_on_box(point, center, half):
    return [min(max(p, c - h), c + h) for p, c, h in zip(point, center, half)]


def explosion(crate, mass, charge, upwards):
    """The kick of an impulse charge: the crate's box point closest to the
    charge sets the falloff (1 - distance / radius); the impulse points from
    the charge, lowered by the upwards modifier, to the box point closest to
    that lowered charge, and acts at that point."""
    center, half = crate["position"], [0.5, 0.5, 0.5]
    near = closest_on_box(charge, center, half)
    falloff = 1 - min(1.0, length(sub(near, charge)) / RADIUS)
    lowered = sub(charge, [0, upwards, 0])
    point = closest_on_box(lowered, center, half) if upwards else near
    impulse = scale(unit(sub(point, lowered)), FORCE * falloff)
    inertia = mass * (1 + 1) / 12  # a unit box, the same about each axis
    return scale(impulse, 1 / mass), scale(cross(sub(point, center), impulse), 1 / inertia)


def expected():
    game, by_name = objects()
    dt = game["settings"]["time"]["Fixed Timestep"]
    turret = by_name["Turret"]["position"]
    muzzle = add(turret, by_name["Muzzle"]["position"])
    targets = (1 << LAYERS["Default"]) | (1 << LAYERS["Water"])
    e = {"mask": targets}

    counts = {}
    for i, aim in enumerate(AIMS):
        hit = raycast(muzzle, sub(aim, muzzle), RANGE, targets, False)
        what = hit[1] if hit else "none"
        if hit:
            e["shot%d.distance" % i] = hit[0]
            e["shot%d.point" % i] = hit[2]
        e["shot%d.hit" % i] = what
        counts[what] = counts.get(what, 0) + 1
    for name in ("BuoyA", "BuoyB", "CrateA", "BackWall", "none"):
        e["hits." + name] = counts.get(name, 0)

    at_a = sub(AIMS[0], muzzle)
    mist = raycast(muzzle, at_a, RANGE, targets, True)
    e["mist.collide"] = mist[1]
    e["mist.collide.distance"] = mist[0]
    default = raycast(muzzle, at_a, RANGE, DEFAULT_RAYCAST_LAYERS, True)  # triggers count by default
    e["default.hit"] = default[1]
    e["default.distance"] = default[0]
    e["short.hit"] = raycast(muzzle, at_a, 5, targets, False) is not None
    e["nanRange.hit"] = False  # no length reaches anything
    e["zeroRay.hit"] = False  # no direction
    e["all.throughMist"] = len(raycast_all(muzzle, at_a, RANGE, targets, True))

    # The bullets: three at buoy B, one into the sky. A bullet's contact is
    # found at the start of the step after the one that brings it into the
    # buoy; it counts its own fixed steps from the first.
    bullet = [o for o in by_name.values() if o["name"] == "Bullet"][0]
    e["template.active"] = bullet.get("active", True)
    bullet_radius = bullet["components"][1]["fields"]["m_Radius"]
    buoy = by_name["BuoyB"]["position"]
    velocity = scale(unit(sub(AIMS[3], muzzle)), BULLET_SPEED)
    k, p = 0, muzzle
    while length(sub(p, buoy)) > bullet_radius + 0.5:
        k += 1
        p = add(p, scale(velocity, dt))
    for i in range(3):
        e["bullet%d.other" % i] = "BuoyB"
        e["bullet%d.flightSteps" % i] = k + 1
    e["bullets.hits"] = 3
    # One second after the last shot only the stray one flies; its lifetime
    # of two seconds is over 2.5 s after it left.
    e["bullets.alive"] = 1
    e["bullets.alive.later"] = 0

    crates = {name: by_name[name] for name in ("CrateA", "CrateB", "CrateC")}
    mass = crates["CrateA"]["components"][0]["fields"]["m_Mass"]
    e["crate.inertiaTensor"] = [mass * 2 / 12] * 3
    front, lift = [-6, 1, 6], [-9, 1, 6]
    for key, name in (("blastA", "CrateA"), ("blastB", "CrateB"), ("blastC", "CrateC")):
        v, w = [0, 0, 0], [0, 0, 0]
        for charge, upwards in ((front, 0), (lift, 1)):
            dv, dw = explosion(crates[name], mass, charge, upwards)
            v, w = add(v, dv), add(w, dw)
        e[key + ".velocity"] = v
        if key != "blastC":
            e[key + ".direction"] = unit(v)
            e[key + ".angularVelocity"] = w
    e["blastNaN.velocityChange"] = 0.0
    # Asleep when told, awake when woken.
    e["crateC.asleep"] = True
    e["crateC.woken"] = False

    # The kinematic boat: still where it was right after MovePosition, at
    # the destination after the next step, and the first thing on the line
    # from the muzzle to there (nothing else stands near that line).
    boat = by_name["Boat"]["position"]
    destination = [3, 1.5, 14]  # Turret.boatDestination
    e["boat.before"] = boat
    e["boat.after"] = destination
    moved = {"kind": "box", "center": destination, "half": [0.5, 0.5, 0.5]}
    e["boat.shot"] = "Boat"
    e["boat.shot.distance"] = ray_hit(muzzle, unit(sub(destination, muzzle)), moved)
    e["boat.shot.isTheBoatsBody"] = True
    return e
