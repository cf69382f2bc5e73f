"""Expected values of the Shapes checks (ShapeChecks.cs): rectangles as
(x, y, width, height), boxes kept as their two corners and written as centre
then extents, rays as origin then unit direction, planes as unit normal then
the distance d of n.p + d = 0; the geometry from its definitions."""
import math

# The layers a built game starts with (the rest have no name).
LAYERS = {0: "Default", 1: "TransparentFX", 2: "Ignore Raycast", 4: "Water", 5: "UI"}


def vadd(a, b):
    return tuple(x + y for x, y in zip(a, b))


def vsub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def vscale(a, k):
    return tuple(x * k for x in a)


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(v):
    """Too short (not above 1e-5) to have a direction: zero."""
    length = math.sqrt(dot(v, v))
    return vscale(v, 1 / length) if length > 1e-5 else tuple(0.0 for _ in v)


def vtext(v, digits):
    return "(%s)" % ", ".join("%.*f" % (digits, x) for x in v)


# Rectangles: the points with left <= x < right and bottom <= y < top.

def edges(r):
    x, y, w, h = r
    return x, y, x + w, y + h


def from_edges(left, bottom, right, top):
    return (left, bottom, right - left, top - bottom)


def upright(r):
    """The same rectangle with its edges in order."""
    left, bottom, right, top = edges(r)
    return from_edges(min(left, right), min(bottom, top), max(left, right), max(bottom, top))


def rect_contains(r, p):
    left, bottom, right, top = edges(r)
    return left <= p[0] < right and bottom <= p[1] < top


def rect_overlaps(a, b):
    """Sharing an area: a shared edge alone is not enough."""
    al, ab, ar, at = edges(a)
    bl, bb, br, bt = edges(b)
    return max(al, bl) < min(ar, br) and max(ab, bb) < min(at, bt)


def rect_text(r, digits):
    return "(x:%.*f, y:%.*f, width:%.*f, height:%.*f)" % (digits, r[0], digits, r[1], digits, r[2], digits, r[3])


def clamp01(t):
    return min(1.0, max(0.0, t))


# Boxes as their corners.

def box(center, size):
    half = vscale(size, 0.5)
    return (vsub(center, half), vadd(center, half))


def written(b):
    """Centre, then extents."""
    low, high = b
    return vscale(vadd(low, high), 0.5) + vscale(vsub(high, low), 0.5)


def union(a, b):
    return (tuple(map(min, a[0], b[0])), tuple(map(max, a[1], b[1])))


def grown(b, amount):
    half = vscale(amount, 0.5)
    return (vsub(b[0], half), vadd(b[1], half))


def inside(b, p):
    return all(lo <= x <= hi for lo, x, hi in zip(b[0], p, b[1]))


def touching(a, b):
    return all(max(alo, blo) <= min(ahi, bhi) for alo, ahi, blo, bhi in zip(a[0], a[1], b[0], b[1]))


def clamp_into(b, p):
    return tuple(min(hi, max(lo, x)) for lo, x, hi in zip(b[0], p, b[1]))


def ray_box(origin, direction, b):
    """The ray's parameter where it enters the box (negative from inside), or
    None when it misses or the box lies behind."""
    direction = unit(direction)
    enter, leave = -math.inf, math.inf
    for o, d, lo, hi in zip(origin, direction, b[0], b[1]):
        if d == 0:
            if not lo <= o <= hi:
                return None
            continue
        near, far = sorted(((lo - o) / d, (hi - o) / d))
        enter, leave = max(enter, near), min(leave, far)
    return enter if enter <= leave and leave >= 0 else None


# Planes: unit normal n and d with n.p + d = 0 on the plane.

def plane_through(normal, point):
    n = unit(normal)
    return n + (-dot(n, point),)


def plane_of(a, b, c):
    return plane_through(cross(vsub(b, a), vsub(c, a)), a)


def signed_distance(plane, p):
    return dot(plane[:3], p) + plane[3]


def plane_ray(plane, origin, direction):
    """(hit, enter): the parameter t where origin + t dir meets the plane; a ray
    along the plane has none (0)."""
    direction = unit(direction)
    along = dot(plane[:3], direction)
    if abs(along) < 1e-6:
        return False, 0.0
    t = -signed_distance(plane, origin) / along
    return t > 0, t


def plane_text(plane, digits):
    return "(normal:%s, distance:%.*f)" % (vtext(plane[:3], digits), digits, plane[3])


def expected():
    e = {}

    panel = (10.0, 20.0, 200.0, 100.0)
    mouse = (50.0, 70.0)
    left, bottom, right, top = edges(panel)
    e["rect.zero"] = (0, 0, 0, 0)
    e["rect.ctor"] = panel
    e["rect.fromVectors"] = (1, 2, 3, 4)
    e["rect.copy"] = panel
    e["rect.minMaxRect"] = from_edges(-1, -2, 3, 5)
    e["rect.xMax"] = right
    e["rect.yMax"] = top
    e["rect.center"] = ((left + right) / 2, (bottom + top) / 2)
    e["rect.min"] = (left, bottom)
    e["rect.max"] = (right, top)
    e["rect.position"] = (left, bottom)
    e["rect.size"] = (200, 100)
    e["rect.setXMin"] = from_edges(0, bottom, right, top)
    e["rect.setYMin"] = from_edges(left, 50, right, top)
    e["rect.setXMax"] = from_edges(left, bottom, 100, top)
    e["rect.setYMaxBelowMin"] = from_edges(left, bottom, right, 0)
    e["rect.setMin"] = from_edges(0, 0, right, top)
    e["rect.setMax"] = from_edges(left, bottom, 300, 300)
    e["rect.setCenter"] = (-100, -50, 200, 100)
    e["rect.setPosition"] = (5, 5, 200, 100)
    e["rect.setSize"] = (10, 20, 50, 60)
    e["rect.moveAndWiden"] = (15, 20, 400, 100)
    e["rect.setYAndHeight"] = (10, -1, 200, 0.5)
    e["rect.set"] = (1, 2, 3, 4)

    flipped = (210.0, 120.0, -200.0, -100.0)
    assert upright(flipped) == panel
    e["rect.containsMouse"] = rect_contains(panel, mouse)
    e["rect.containsLeftOf"] = rect_contains(panel, (5, 70))
    e["rect.containsMinCorner"] = rect_contains(panel, (10, 20))
    e["rect.containsMaxXEdge"] = rect_contains(panel, (210, 70))
    e["rect.containsMaxYEdge"] = rect_contains(panel, (50, 120))
    e["rect.containsJustInside"] = rect_contains(panel, (209.99, 119.99))
    e["rect.containsVector3"] = rect_contains(panel, mouse)
    e["rect.inverseContains"] = rect_contains(flipped, mouse)
    e["rect.inverseContainsAllowed"] = rect_contains(upright(flipped), mouse)
    e["rect.inverseContainsOutside"] = rect_contains(upright(flipped), (250, 70))
    e["rect.containsAllowInverseUpright"] = rect_contains(panel, mouse)
    e["rect.containsAllowInverseFalse"] = rect_contains(flipped, mouse)
    assert e["rect.containsMinCorner"] and not e["rect.containsMaxXEdge"] and not e["rect.inverseContains"]

    small = (50.0, 50.0, 1.0, 1.0)
    beside = (210.0, 20.0, 50.0, 50.0)
    e["rect.overlaps"] = rect_overlaps(panel, (200, 110, 50, 50))
    e["rect.overlapsInside"] = rect_overlaps(panel, small)
    e["rect.overlapsTouchingX"] = rect_overlaps(panel, beside)
    e["rect.overlapsTouchingY"] = rect_overlaps(panel, (10, -30, 50, 50))
    e["rect.overlapsApart"] = rect_overlaps(panel, (0, 200, 5, 5))
    # Without allowInverse the flipped rectangle's xMax (10) lies left of
    # small's xMin: no overlap.
    e["rect.inverseOverlaps"] = False
    e["rect.inverseOverlapsAllowed"] = rect_overlaps(upright(flipped), small)
    e["rect.inverseOverlapsTouching"] = rect_overlaps(upright(flipped), beside)
    e["rect.inverseBothOverlap"] = rect_overlaps(upright(flipped), upright((60, 60, -20, -20)))

    def to_point(r, u):
        l, b, rr, t = edges(r)
        return (l + (rr - l) * clamp01(u[0]), b + (t - b) * clamp01(u[1]))

    def to_normalized(r, p):
        l, b, rr, t = edges(r)
        return tuple(clamp01((x - lo) / (hi - lo)) if hi != lo else 0.0 for x, lo, hi in ((p[0], l, rr), (p[1], b, t)))

    e["rect.normalizedToPoint"] = to_point(panel, (0.25, 0.5))
    e["rect.normalizedToPointClamped"] = to_point(panel, (2, -1))
    e["rect.pointToNormalized"] = to_normalized(panel, mouse)
    e["rect.pointToNormalizedClamped"] = to_normalized(panel, (-50, 500))
    e["rect.pointToNormalizedEmpty"] = to_normalized((5, 5, 0, 0), (7, 7))

    e["rect.equal"] = True
    e["rect.equalIsExact"] = False
    e["rect.notEqual"] = True
    e["rect.equalsBoxed"] = True
    e["rect.equalsOtherType"] = False
    e["rect.hashOfEqual"] = True
    e["rect.toString"] = rect_text(panel, 2)
    e["rect.toStringFormat"] = rect_text((0.5, 1.5, 3, 4), 1)

    b = box((1.0, 2.0, 3.0), (4.0, 6.0, 8.0))
    e["bounds.ctor"] = written(b)
    e["bounds.center"] = (1, 2, 3)
    e["bounds.extents"] = (2, 3, 4)
    e["bounds.size"] = vsub(b[1], b[0])
    e["bounds.min"] = b[0]
    e["bounds.max"] = b[1]
    e["bounds.default"] = (0,) * 6
    e["bounds.setSize"] = written(box((1, 2, 3), (2, 2, 2)))
    e["bounds.setExtents"] = (1, 2, 3, 1, 1, 1)
    e["bounds.setCenter"] = (0, 0, 0, 2, 3, 4)
    e["bounds.setMin"] = written(((0, 0, 0), b[1]))
    e["bounds.setMax"] = written((b[0], (5, 5, 5)))
    e["bounds.setMinMax"] = written(((-1, -2, -3), (1, 2, 3)))
    e["bounds.containsCenter"] = inside(b, (1, 2, 3))
    e["bounds.containsFace"] = inside(b, (3, 2, 3))
    e["bounds.containsCorner"] = inside(b, b[0])
    e["bounds.containsOutside"] = inside(b, (3.01, 2, 3))
    assert e["bounds.containsFace"]

    e["bounds.encapsulatePoint"] = written(union(b, ((10, 0, 0), (10, 0, 0))))
    e["bounds.encapsulateInside"] = written(b)
    e["bounds.encapsulateBounds"] = written(union(b, box((-5, 0, 0), (1, 1, 1))))
    # A zero box at the origin keeps the origin in.
    zero = ((0, 0, 0), (0, 0, 0))
    e["bounds.encapsulateFromZero"] = written(union(union(zero, ((1, 2, 3),) * 2), ((-3, 0, 1),) * 2))
    e["bounds.expand"] = written(grown(b, (2, 2, 2)))
    e["bounds.expandVector"] = written(grown(b, (2, 0, -2)))

    e["bounds.intersects"] = touching(b, box((3, 5, 7), (1, 1, 1)))
    e["bounds.intersectsTouching"] = touching(b, box((4, 2, 3), (2, 2, 2)))
    e["bounds.intersectsApart"] = touching(b, box((10, 2, 3), (1, 1, 1)))
    e["bounds.intersectsInside"] = touching(b, box((1, 2, 3), (1, 1, 1)))
    assert e["bounds.intersectsTouching"]

    def ray_checks(name, origin, direction, with_distance=True):
        t = ray_box(origin, direction, b)
        e["bounds.intersectRay" + name] = t is not None
        if with_distance:
            e["bounds.intersectRay" + name + "Distance"] = t if t is not None else 0.0

    e["bounds.intersectRay"] = ray_box((1, 2, -10), (0, 0, 1), b) is not None
    ray_checks("Hit", (1, 2, -10), (0, 0, 1), False)
    e["bounds.intersectRayDistance"] = ray_box((1, 2, -10), (0, 0, 1), b)
    ray_checks("Inside", (1, 2, 3), (1, 0, 0))
    ray_checks("Diagonal", (-5, -5, -5), (1, 1, 1))
    ray_checks("Miss", (1, 20, -10), (0, 0, 1))
    ray_checks("Behind", (1, 2, -10), (0, 0, -1), False)
    assert e["bounds.intersectRayInsideDistance"] < 0

    e["bounds.closestPointInside"] = clamp_into(b, (0, 0, 0))
    e["bounds.closestPointOutside"] = clamp_into(b, (10, 2, -5))
    e["bounds.sqrDistance"] = sum(x * x for x in vsub((10, 2, -5), clamp_into(b, (10, 2, -5))))
    e["bounds.sqrDistanceInside"] = 0.0
    e["bounds.equal"] = True
    e["bounds.notEqual"] = True
    e["bounds.equalsExact"] = False
    e["bounds.equalsBoxed"] = True
    e["bounds.hashOfEqual"] = True

    def bounds_text(center, extents, digits):
        return "Center: %s, Extents: %s" % (vtext(center, digits), vtext(extents, digits))

    e["bounds.toString"] = bounds_text((1, 2, 3), (2, 3, 4), 1)
    e["bounds.toStringFormat"] = bounds_text((0.5, 0, 0), (0.5, 0.5, 0.5), 2)

    aim_origin, aim_dir = (0.0, 1.0, 0.0), unit((3.0, 0.0, 4.0))
    e["ray.ctor"] = aim_origin + aim_dir
    e["ray.getPoint"] = vadd(aim_origin, vscale(aim_dir, 10))
    e["ray.getPointBack"] = vadd(aim_origin, vscale(aim_dir, -5))
    e["ray.setDirection"] = aim_origin + (0, -1, 0)
    e["ray.setOrigin"] = (7, 8, 9) + aim_dir
    e["ray.zeroDirection"] = (1, 1, 1, 0, 0, 0)
    e["ray.zeroDirectionPoint"] = (1, 1, 1)
    e["ray.tinyDirection"] = (1, 1, 1) + unit((1e-6, 0, 0))
    e["ray.shortDirection"] = (1, 1, 1) + unit((0, 0, 1e-4))
    assert e["ray.tinyDirection"][3:] == (0, 0, 0) and e["ray.shortDirection"][3:] == (0, 0, 1)

    def ray_text(origin, direction, digits):
        return "Origin: %s, Dir: %s" % (vtext(origin, digits), vtext(direction, digits))

    e["ray.toString"] = ray_text(aim_origin, aim_dir, 1)
    e["ray.toStringFormat"] = ray_text(aim_origin, aim_dir, 2)

    diagonal = unit((-1.0, -1.0))
    e["ray2d.origin"] = (1, 1)
    e["ray2d.direction"] = unit((0, 5))
    e["ray2d.getPoint"] = (1, 3.5)
    e["ray2d.setDirection"] = diagonal
    e["ray2d.setOrigin"] = (0, 0)
    e["ray2d.setGetPoint"] = vscale(diagonal, 2)
    e["ray2d.zeroDirection"] = (0, 0)
    e["ray2d.toString"] = ray_text((1, 1), (0, 1), 1)
    e["ray2d.toStringFormat"] = ray_text((0, 0), diagonal, 3)

    ground = plane_through((0, 1, 0), (0, 0, 0))
    raised = unit((0, 2, 0)) + (3.0,)
    wall = plane_through((1, 0, 1), (2, 0, 0))
    slope = plane_of((1, 0, 0), (0, 1, 0), (0, 0, 1))
    e["plane.ground"] = ground
    e["plane.normalAndDistance"] = raised
    e["plane.normalAndPoint"] = wall
    e["plane.threePoints"] = plane_of((0, 0, 0), (0, 0, 1), (1, 0, 0))
    e["plane.threePointsSlanted"] = slope
    e["plane.zeroNormal"] = (0, 0, 0, 1)
    e["plane.setNormalAndPosition"] = plane_through((0, 0, 2), (0, 0, 5))
    e["plane.set3Points"] = plane_of((0, 0, 4), (1, 0, 4), (0, 1, 4))
    e["plane.setNormal"] = (0, 0, 1, 4)
    # Every point of each plane satisfies n.p + d = 0.
    assert abs(signed_distance(wall, (2, 5, 0))) < 1e-12 and abs(signed_distance(slope, (0, 0, 1))) < 1e-12
    e["plane.flipped"] = tuple(-x for x in wall)
    e["plane.flip"] = tuple(-x for x in raised)
    # Translate moves the plane by t: a point p of the plane gives p + t on the moved one.
    moved_ground = ground[:3] + (ground[3] - dot(ground[:3], (0, 2, 0)),)
    assert abs(signed_distance(moved_ground, (3, 2, 0))) < 1e-12
    e["plane.translateStatic"] = moved_ground
    e["plane.translate"] = wall[:3] + (wall[3] - dot(wall[:3], (1, -3, 1)),)

    e["plane.distanceToPoint"] = signed_distance(wall, (5, 7, 1))
    e["plane.distanceBelow"] = -2.0
    e["plane.distanceSlanted"] = signed_distance(slope, (0, 0, 0))
    e["plane.getSide"] = True
    e["plane.getSideBelow"] = False
    e["plane.getSideOnPlane"] = False
    e["plane.sameSide"] = True
    e["plane.sameSideOpposite"] = False
    e["plane.closestPoint"] = vsub((5, 7, 1), vscale(wall[:3], signed_distance(wall, (5, 7, 1))))
    e["plane.closestPointSlanted"] = (1 / 3, 1 / 3, 1 / 3)
    assert abs(signed_distance(wall, e["plane.closestPoint"])) < 1e-12

    def raycast(name, plane, origin, direction, point=False):
        hit, t = plane_ray(plane, origin, direction)
        e["plane.raycast" + name] = hit
        e["plane.raycast" + name + "Enter"] = t
        if point:
            e["plane.raycast" + name + "Point"] = vadd(origin, vscale(unit(direction), t))

    raycast("", ground, (1, 10, 2), (0, -1, 0), True)
    raycast("Angled", ground, (0, 5, -5), (0, -1, 1), True)
    raycast("FromBelow", ground, (0, -4, 0), (0, 1, 0))
    raycast("Raised", raised, (1, 10, 2), (0, -1, 0))
    raycast("Parallel", ground, (0, 1, 0), (0, 0, 1))
    raycast("Behind", ground, (0, 1, 0), (0, 1, 0))
    raycast("ZeroRay", ground, (0, 1, 0), (0, 0, 0))
    assert e["plane.raycastBehindEnter"] < 0 and not e["plane.raycastBehind"]

    e["plane.toString"] = plane_text(wall, 1)
    e["plane.toStringFormat"] = plane_text(raised, 2)

    for layer in range(6):
        e["layer.name%d" % layer] = LAYERS.get(layer, "")
    index = {name: layer for layer, name in LAYERS.items()}

    def mask(*names):
        return sum(1 << index[n] for n in names if n in index)

    e["layer.default"] = 0
    e["layer.water"] = index["Water"]
    e["layer.ignoreRaycast"] = index["Ignore Raycast"]
    e["layer.unknown"] = -1
    e["layer.caseMatters"] = -1
    e["layer.getMask"] = mask("Default", "Nope")
    e["layer.getMaskTwo"] = mask("Water", "UI")
    e["layer.getMaskNone"] = 0
    e["layer.getMaskNullName"] = mask("Water")
    e["layer.getMaskNull"] = "ArgumentNullException layerNames"
    e["layer.value"] = mask("Ignore Raycast", "UI")
    e["layer.toInt"] = mask("Ignore Raycast", "UI")
    e["layer.skipsWater"] = True
    e["layer.hasUI"] = True
    e["layer.everything"] = -1
    e["layer.fromInt"] = 1 << index["Water"]

    e["rect.toStringGerman"] = rect_text((0.5, 1.5, 3, 4), 2)
    e["bounds.toStringGerman"] = bounds_text((0.5, 0, 0), (0.5, 0.5, 0.5), 1)
    e["ray.toStringGerman"] = ray_text((0.5, 0, 0), (0, 1, 0), 1)
    e["ray2d.toStringGerman"] = ray_text((0.5, 0), (0, 1), 2)
    e["plane.toStringGerman"] = plane_text((0, 1, 0, 1.5), 1)
    e["plane.toStringFormatGerman"] = plane_text((0, 1, 0, 1.5), 2)
    return e
