"""Expected values of the Quaternions checks.

Rotations are worked out here in float64 from their definitions: a
quaternion is (vector part, scalar part), products are Hamilton products,
a vector turns as q (v, 0) q*, and Euler angles turn about z, then x, then
y. Rotations that the engine derives from a basis (LookRotation) go through
an orthonormal matrix and back.
"""
import math

X, Y, Z = (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)
IDENTITY = (0.0, 0.0, 0.0, 1.0)


# --- vectors -----------------------------------------------------------------

def add(a, b):
    return tuple(p + q for p, q in zip(a, b))


def scale(a, s):
    return tuple(p * s for p in a)


def dot(a, b):
    return sum(p * q for p, q in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(dot(a, a))


def unit(a):
    return scale(a, 1.0 / length(a))


# --- quaternions -------------------------------------------------------------

def mul(a, b):
    """Hamilton product: (s1 v2 + s2 v1 + v1 x v2, s1 s2 - v1.v2)."""
    va, sa, vb, sb = a[:3], a[3], b[:3], b[3]
    v = add(add(scale(vb, sa), scale(va, sb)), cross(va, vb))
    return v + (sa * sb - dot(va, vb),)


def conjugate(q):
    return (-q[0], -q[1], -q[2], q[3])


def negate(q):
    return tuple(-c for c in q)


def normalise(q):
    n = length(q)
    return tuple(c / n for c in q)


def rotate(q, v):
    """q (v, 0) q* for a unit q."""
    return mul(mul(q, tuple(v) + (0.0,)), conjugate(q))[:3]


def angle_axis(degrees, axis):
    h = math.radians(degrees) / 2
    return scale(unit(axis), math.sin(h)) + (math.cos(h),)


def euler(x, y, z):
    """z first, then x, then y: the last applied is the leftmost factor."""
    return mul(mul(angle_axis(y, Y), angle_axis(x, X)), angle_axis(z, Z))


def columns(q):
    """The images of the axes: the columns of q's rotation matrix."""
    return [rotate(q, axis) for axis in (X, Y, Z)]


def element(cols, row, column):
    return cols[column][row]


def from_basis(cols):
    """The unit quaternion (w >= 0) of the rotation whose matrix has these
    columns; each component's size from the diagonal, its sign from the
    antisymmetric part."""
    m = lambda r, c: element(cols, r, c)
    w = math.sqrt(max(0.0, 1 + m(0, 0) + m(1, 1) + m(2, 2))) / 2
    x = math.copysign(math.sqrt(max(0.0, 1 + m(0, 0) - m(1, 1) - m(2, 2))) / 2, m(2, 1) - m(1, 2))
    y = math.copysign(math.sqrt(max(0.0, 1 - m(0, 0) + m(1, 1) - m(2, 2))) / 2, m(0, 2) - m(2, 0))
    z = math.copysign(math.sqrt(max(0.0, 1 - m(0, 0) - m(1, 1) + m(2, 2))) / 2, m(1, 0) - m(0, 1))
    return normalise((x, y, z, w))


def from_to(a, b):
    """The shortest turn of direction a onto direction b (not opposite)."""
    a, b = unit(a), unit(b)
    axis = cross(a, b)
    if length(axis) < 1e-12:
        return IDENTITY
    return angle_axis(math.degrees(math.acos(max(-1.0, min(1.0, dot(a, b))))), axis)


def look_basis(forward, up):
    z = unit(forward)
    x = unit(cross(up, z))
    return [x, cross(z, x), z]


def look_rotation(forward, up=Y):
    if length(forward) < 1e-5:
        return IDENTITY
    if length(cross(up, unit(forward))) < 1e-5:
        return from_to(Z, forward)
    return from_basis(look_basis(forward, up))


def slerp(a, b, t, clamp=True):
    """Along the shorter arc; nearly parallel ends (dot >= 0.95) blend
    linearly and renormalise, as the engine does."""
    if clamp:
        t = max(0.0, min(1.0, t))
    d = dot(a, b)
    if d < 0:
        b, d = negate(b), -d
    if d >= 0.95:
        return nlerp(a, b, t, clamp)
    theta = math.acos(d)
    wa, wb = math.sin((1 - t) * theta) / math.sin(theta), math.sin(t * theta) / math.sin(theta)
    return add(scale(a, wa), scale(b, wb))


def nlerp(a, b, t, clamp=True):
    if clamp:
        t = max(0.0, min(1.0, t))
    if dot(a, b) < 0:
        b = negate(b)
    return normalise(add(scale(a, 1 - t), scale(b, t)))


def rotation_angle(a, b):
    """Degrees between two rotations; below the engine's dot cut-off, none."""
    d = dot(a, b)
    if d > 0.999999:
        return 0.0
    return math.degrees(2 * math.acos(min(abs(d), 1.0)))


def same(a, b):
    return dot(a, b) > 0.999999


def wrap_degrees(a):
    a = math.degrees(a) % 360.0
    return 0.0 if a > 360.0 - 1e-9 else a


def euler_angles(q):
    """Angles of M = Ry Rx Rz: M12 = -sin x. In gimbal lock (|M12| at 1,
    within the engine's 0.999998) z is 0 and y takes the whole turn about
    the vertical."""
    cols = columns(normalise(q))
    m = lambda r, c: element(cols, r, c)
    x = math.asin(max(-1.0, min(1.0, -m(1, 2))))
    if abs(m(1, 2)) < 0.999998:
        y = math.atan2(m(0, 2), m(2, 2))
        z = math.atan2(m(1, 0), m(1, 1))
    else:
        y = math.atan2(-m(2, 0), m(0, 0))
        z = 0.0
    return tuple(wrap_degrees(a) for a in (x, y, z))


def angle_axis_of(q):
    q = normalise(q)
    angle = math.degrees(2 * math.acos(max(-1.0, min(1.0, q[3]))))
    if abs(angle) < 1e-6:
        return angle, X
    return angle, unit(q[:3])


def text(q, digits):
    return "(" + ", ".join("%.*f" % (digits, c) for c in q) + ")"


def expected():
    rotation = euler(10, 20, 30)
    yaw90 = euler(0, 90, 0)
    tilted = euler(30, 45, 60)
    opposite = negate(rotation)
    point = (1.0, 2.0, 3.0)
    start, end = rotation, euler(0, 120, 0)
    locked = euler(90, 30, 40)
    relocked = euler(*euler_angles(locked))
    angle, axis = angle_axis_of(angle_axis(120, (0, 3, 4)))
    identity_angle, identity_axis = angle_axis_of(IDENTITY)
    q_set = (0.5, -0.5, 0.5, 0.5)
    shown = (0.26, -1.5, 2.0, 0.7071)
    return {
        # Building rotations.
        "q.identity": IDENTITY,
        "q.euler.yaw90": (0.0, math.sqrt(0.5), 0.0, math.sqrt(0.5)),
        "q.euler.vector": tilted,
        "q.euler.zThenXThenY": True,
        "q.angleAxis": angle_axis(60, (1, 2, 2)),
        "q.angleAxis.zeroAxis": IDENTITY,
        "q.axisAngle.radians": (0.0, math.sin(0.75), 0.0, math.cos(0.75)),
        "q.new": (0.1, 0.2, 0.3, 0.9),

        # Turning vectors and composing.
        "q.yaw90.forward": X,
        "q.rotatePoint": rotate(tilted, point),
        "q.velocity": scale(rotate(rotation, Z), 4),
        "q.turn": mul(rotation, angle_axis(45, Y)),
        # A quarter turn about x takes forward to down; about y, down stays.
        "q.compose.rightFirst": (0.0, -1.0, 0.0),
        "q.compose.identity": tilted,

        "q.inverse": conjugate(rotation),
        "q.inverse.undo": point,
        "q.inverse.nonUnit": (-1.0, -2.0, -3.0, 4.0),

        # Looking and aiming.
        "q.lookRotation": angle_axis(45, Y),
        "q.lookRotation.up": look_rotation((1, 2, 3), (0, 1, 1)),
        "q.lookRotation.aims": unit((2, -1, 2)),
        "q.lookRotation.back": look_basis((0, 0, -1), Y)[0],
        "q.lookRotation.zero": IDENTITY,
        "q.lookRotation.upParallel": angle_axis(90, (-1, 0, 0)),
        "q.lookRotation.upParallel.aims": (0.0, -1.0, 0.0),
        "q.setLookRotation": angle_axis(-90, Y),
        "q.setLookRotation.up": angle_axis(-90, Z),
        "q.fromTo": angle_axis(45, (0, 0, -1)),
        "q.fromTo.turns": scale(unit((-2, 0, 1)), length(point)),
        "q.fromTo.opposite": angle_axis(180, Y),
        "q.fromTo.opposite.up": Y,
        "q.fromTo.opposite.other": (0.0, -1.0, 0.0),
        "q.fromTo.zero": IDENTITY,
        "q.setFromTo": from_to(Z, (0, 1, 1)),

        # Blending.
        "q.slerp.half": angle_axis(45, Y),
        "q.slerp.quarter": slerp(start, end, 0.25),
        "q.slerp.start": start,
        "q.slerp.end": end,
        "q.slerp.beyond": end,
        "q.slerp.before": start,
        "q.slerp.oppositeSigns": rotation,
        "q.slerp.shortWay": angle_axis(45, Y),
        "q.slerp.nearlyParallel": slerp(euler(0, 10, 0), euler(0, 30, 0), 0.25),
        "q.slerpUnclamped": angle_axis(135, Y),
        "q.lerp": nlerp(IDENTITY, yaw90, 0.25),
        "q.lerp.clamped": end,
        "q.lerp.shortWay": nlerp(IDENTITY, yaw90, 0.25),
        "q.lerpUnclamped": normalise((0.0, 2 * math.sqrt(0.5), 0.0, 2 * math.sqrt(0.5) - 1)),
        "q.rotateTowards": angle_axis(30, Y),
        "q.rotateTowards.reaches": yaw90,
        "q.rotateTowards.there": tilted,
        "q.rotateTowards.away": angle_axis(-30, Y),

        # Reading angles back.
        "q.toAngleAxis.angle": angle,
        "q.toAngleAxis.axis": axis,
        "q.toAngleAxis.identity.angle": identity_angle,
        "q.toAngleAxis.identity.axis": identity_axis,
        "q.eulerAngles": (30.0, 45.0, 60.0),
        "q.eulerAngles.negative": (330.0, 315.0, 300.0),
        "q.eulerAngles.beyond": (0.0, 40.0, 0.0),
        "q.eulerAngles.identity": (0.0, 0.0, 0.0),
        "q.eulerAngles.nonUnit": (0.0, 90.0, 0.0),
        # Locked at x = 90 the z turn is a turn about -y; at x = -90, about +y.
        "q.eulerAngles.gimbalUp": (90.0, 350.0, 0.0),
        "q.eulerAngles.gimbalDown": (270.0, 70.0, 0.0),
        "q.eulerAngles.roundTrip": same(euler(*euler_angles(rotation)), rotation),
        "q.eulerAngles.gimbalRoundTrip.angle": rotation_angle(relocked, locked),
        "q.eulerAngles.gimbalRoundTrip.turns": rotate(locked, point),
        "q.eulerAngles.set": angle_axis(45, Y),
        "q.angle": 90.0,
        "q.angle.general": rotation_angle(rotation, tilted),
        "q.angle.same": 0.0,
        "q.angle.oppositeSigns": 0.0,
        "q.angle.negatedYaw": 0.0,
        "q.angle.nearlySame": rotation_angle(yaw90, euler(0, 90.01, 0)),
        "q.dot": math.cos(math.radians(45)),

        # Normalising.
        "q.normalized": (0.0, 0.6, 0.0, 0.8),
        "q.normalize.static": (0.5, 0.5, 0.5, 0.5),
        "q.normalize.inPlace": normalise((0.1, 0.2, 0.3, 1.1)),
        "q.normalized.tooShort": IDENTITY,
        "q.normalized.short": (0.0, 0.0, 1.0, 0.0),
        "q.normalized.nan": IDENTITY,

        # Comparing.
        "q.equal.nearly": same(yaw90, euler(0, 90.01, 0)),
        "q.notEqual.oneDegree": not same(yaw90, euler(0, 91, 0)),
        "q.equal.oppositeSigns": same(rotation, opposite),
        "q.equals.exact": True,
        "q.equals.nearly": False,
        "q.equals.otherType": False,
        "q.hash.same": True,

        # Components.
        "q.set": q_set,
        "q.index.get": q_set[1],
        "q.index.set": q_set[:3] + (-0.5,),
        "q.index.get.outOfRange": "IndexOutOfRangeException: Invalid Quaternion index: 4",
        "q.index.set.outOfRange": "IndexOutOfRangeException: Invalid Quaternion index: -1",

        # Text.
        "q.toString": text(shown, 1),
        "q.toString.format": text(shown, 3),
    }
