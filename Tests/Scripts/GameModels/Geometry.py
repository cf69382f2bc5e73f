"""Vector helpers and ray casts in two or three dimensions, shared by the
checked games' models (any number of axes: a vector is a list)."""
import math

INF = float("inf")


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def add(a, b):
    return [x + y for x, y in zip(a, b)]


def scale(a, s):
    return [x * s for x in a]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def length(a):
    return math.sqrt(dot(a, a))


def unit(v):
    return scale(v, 1 / length(v))


def ray_box(origin, direction, box):
    """The entry distance and face normal of a ray that starts outside an
    axis-aligned box {"center", "half"}, or None."""
    near, far, normal = -INF, INF, None
    for axis in range(len(origin)):
        lo = box["center"][axis] - box["half"][axis]
        hi = box["center"][axis] + box["half"][axis]
        o, d = origin[axis], direction[axis]
        if d == 0:
            if o < lo or o > hi:
                return None
            continue
        t1, t2 = (lo - o) / d, (hi - o) / d
        face = [0] * len(origin)
        face[axis] = -1 if d > 0 else 1
        if t1 > t2:
            t1, t2 = t2, t1
        if t1 > near:
            near, normal = t1, face
        far = min(far, t2)
    if near > far or near < 0:
        return None
    return near, normal


def ray_sphere(origin, direction, sphere):
    """The entry distance and normal of a unit-direction ray that starts
    outside a sphere or circle {"center", "radius"}, or None."""
    oc = sub(origin, sphere["center"])
    b = dot(oc, direction)
    c = dot(oc, oc) - sphere["radius"] ** 2
    if b * b - c < 0:
        return None
    t = -b - math.sqrt(b * b - c)
    if t < 0:
        return None
    point = [o + t * d for o, d in zip(origin, direction)]
    return t, unit(sub(point, sphere["center"]))
