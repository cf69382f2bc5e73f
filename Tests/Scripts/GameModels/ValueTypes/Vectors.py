"""Expected values of the Vectors checks.

Vectors are tuples of float64 here, worked from their definitions: lengths
are Euclidean, angles come from the cosine (acos of the normalised dot
product), a turn about an axis is Rodrigues' rotation, a projection is
(v.n / n.n) n. The shared rules of the value types set the rest: "==" means
closer than 1e-5, a vector not longer than 1e-5 (or NaN) normalises to
zero, the angle to a zero vector is 0, Lerp clamps t to [0, 1].

SmoothDamp is the critically damped spring x'' = -2w x' - w^2 x with
w = 2 / smoothTime, advanced over each step by its closed-form solution;
only e^-(w dt) is the cubic approximation that the spring is defined with.
Its displacement is limited to maxSpeed * smoothTime, and a step that would
carry it past the target stops on the target at rest.
"""
import decimal
import math
import struct

NAN = float("nan")
INF = float("inf")


def f32(x):
    """x as the nearest float, as a C# float literal or sum holds it."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def v(*c):
    return tuple(float(x) for x in c)


def vf(*c):
    return tuple(f32(x) for x in c)


def add(a, b):
    return tuple(p + q for p, q in zip(a, b))


def sub(a, b):
    return tuple(p - q for p, q in zip(a, b))


def scale(a, s):
    return tuple(p * s for p in a)


def mul(a, b):
    return tuple(p * q for p, q in zip(a, b))


def dot(a, b):
    return math.fsum(p * q for p, q in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(dot(a, a))


def is_nan(a):
    return any(math.isnan(c) for c in a)


def unit(a):
    """No direction (zero) unless longer than 1e-5; NaN has none either."""
    if is_nan(a):
        return tuple(0.0 for _ in a)
    n = length(a)
    if not n > 1e-5:
        return tuple(0.0 for _ in a)
    return scale(a, 1.0 / n)


def equal(a, b):
    return dot(sub(a, b), sub(a, b)) < 1e-10


def angle(a, b):
    """Unsigned, in degrees, 0 for a zero vector."""
    la, lb = length(a), length(b)
    if la == 0.0 or lb == 0.0:
        return 0.0
    c = max(-1.0, min(1.0, dot(a, b) / (la * lb)))
    return math.degrees(math.acos(c))


def signed_angle_2d(a, b):
    """Counter-clockwise positive; no turn (and a half turn) counts as positive."""
    turn = a[0] * b[1] - a[1] * b[0]
    return angle(a, b) * (1.0 if turn >= 0.0 else -1.0)


def signed_angle(a, b, axis):
    return angle(a, b) * (1.0 if dot(axis, cross(a, b)) >= 0.0 else -1.0)


def lerp(a, b, t):
    t = max(0.0, min(1.0, t))
    return lerp_unclamped(a, b, t)


def lerp_unclamped(a, b, t):
    return tuple(p * (1.0 - t) + q * t for p, q in zip(a, b))


def move_towards(current, target, step):
    """Along the straight line by step (away for a negative step), never past the target."""
    gap = sub(target, current)
    d = length(gap)
    if d == 0.0 or (step >= 0.0 and d <= step):
        return target
    return add(current, scale(gap, step / d))


def project(a, n):
    nn = dot(n, n)
    if nn == 0.0:
        return tuple(0.0 for _ in a)
    return scale(n, dot(a, n) / nn)


def reflect(d, n):
    """The mirror image of d in the plane through 0 with unit normal n."""
    return sub(d, scale(n, 2.0 * dot(d, n)))


def clamp_length(a, most):
    n = length(a)
    return scale(a, most / n) if n > most else a


def rotate(a, axis, radians):
    """Rodrigues: a turned by radians about the unit axis."""
    c, s = math.cos(radians), math.sin(radians)
    return add(add(scale(a, c), scale(cross(axis, a), s)), scale(axis, dot(axis, a) * (1.0 - c)))


def slerp(a, b, t, clamp=True):
    if clamp:
        t = max(0.0, min(1.0, t))
    la, lb = length(a), length(b)
    if la < 1e-5 or lb < 1e-5:
        return lerp_unclamped(a, b, t)
    d = dot(a, b) / (la * lb)
    if d > 0.99999:
        return lerp_unclamped(a, b, t)
    axis = unit(cross(a, b))
    turned = rotate(scale(a, 1.0 / la), axis, math.acos(max(-1.0, d)) * t)
    return scale(turned, la + (lb - la) * t)


def move_number(current, target, step):
    if abs(target - current) <= step:
        return target
    return current + step * (1.0 if target >= current else -1.0)  # away for a negative step


def rotate_towards(current, target, max_radians, max_length):
    lc, lt = length(current), length(target)
    if lc > 1e-5 and lt > 1e-5:
        d = dot(current, target) / (lc * lt)
        if d > 0.99999:
            return move_towards(current, target, max_length)
        axis = unit(cross(current, target))
        turned = rotate(scale(current, 1.0 / lc), axis, min(math.acos(max(-1.0, d)), max_radians))
        return scale(turned, move_number(lc, lt, max_length))
    return move_towards(current, target, max_length)


def gram_schmidt(*vectors):
    done = []
    for a in vectors:
        for u in done:
            a = sub(a, scale(u, dot(a, u)))
        done.append(unit(a))
    return done


def decay(x):
    """The cubic approximation of e^-x that the spring is defined with."""
    return 1.0 / (1.0 + x + 0.48 * x * x + 0.235 * x * x * x)


def spring(current, target, velocity, smooth_time, max_speed, dt):
    """One step of the damped spring on vectors: (position, velocity)."""
    w = 2.0 / max(0.0001, smooth_time)
    offset = clamp_length(sub(current, target), max_speed * smooth_time)
    rest = sub(current, offset)
    e = decay(w * dt)
    # x(t) = (x0 + (v0 + w x0) t) e^-wt, v(t) = (v0 - w (v0 + w x0) t) e^-wt
    b = add(velocity, scale(offset, w))
    position = add(rest, scale(add(offset, scale(b, dt)), e))
    velocity = scale(sub(velocity, scale(b, w * dt)), e)
    if dot(sub(target, current), sub(position, target)) > 0.0:
        return target, tuple(0.0 for _ in target)
    return position, velocity


def spring_run(start, goal, smooth_time, dt, steps):
    """Steps from rest; whether any step lay beyond the goal, as seen from the start."""
    position, velocity = start, tuple(0.0 for _ in start)
    passed = False
    for _ in range(steps):
        position, velocity = spring(position, goal, velocity, smooth_time, INF, dt)
        if dot(sub(goal, position), sub(goal, start)) < 0.0:
            passed = True
    return passed, position, velocity


def text(values, digits):
    """C# fixed-point text of each component: halves round away from zero, the point is '.'."""
    step = decimal.Decimal(1).scaleb(-digits)
    return "(" + ", ".join(str(decimal.Decimal(x).quantize(step, decimal.ROUND_HALF_UP)) for x in values) + ")"


def out_of_range(type_name, index):
    return "IndexOutOfRangeException: Invalid %s index: %d" % (type_name, index)


def vector3():
    e = {}
    zero = v(0, 0, 0)
    right, up, forward = v(1, 0, 0), v(0, 1, 0), v(0, 0, 1)
    for name, value in [("zero", zero), ("one", v(1, 1, 1)), ("up", up), ("down", v(0, -1, 0)),
                        ("left", v(-1, 0, 0)), ("right", right), ("forward", forward),
                        ("back", v(0, 0, -1)), ("positiveInfinity", (INF,) * 3),
                        ("negativeInfinity", (-INF,) * 3)]:
        e["v3." + name] = value

    position, other = v(1, 2, 3), v(4, -1, 0.5)
    speed, dt = 4.0, 0.02
    e["v3.moveUp"] = add(position, scale(up, speed * dt))
    e["v3.stepForward"] = add(position, scale(forward, speed * dt))
    e["v3.offset"] = sub(other, position)
    e["v3.negate"] = scale(other, -1.0)
    e["v3.half"] = scale(position, 0.5)
    e["v3.midpoint"] = scale(add(position, other), 0.5)

    e["v3.eq.within1e-5"] = equal(position, add(position, v(0, 0, 5e-6)))
    e["v3.eq.beyond1e-5"] = equal(position, add(position, v(0, 0, 2e-5)))
    e["v3.neq"] = not equal(position, other)
    e["v3.equals.exact"] = False  # 3 + 5e-6 is a different float from 3
    e["v3.equals.same"] = True
    e["v3.equals.boxedOther"] = False  # a Vector2 is not a Vector3
    e["v3.hash.sameValue"] = True
    e["v3.dictionaryKey"] = True

    e["v3.index.get"] = position[1]
    e["v3.index.set"] = v(1, 2, 7)
    e["v3.index.3"] = out_of_range("Vector3", 3)
    e["v3.index.minus1"] = out_of_range("Vector3", -1)

    side = v(2, 3, 6)
    e["v3.magnitude"] = length(side)
    e["v3.sqrMagnitude"] = dot(side, side)
    e["v3.Magnitude"] = length(side)
    e["v3.SqrMagnitude"] = dot(side, side)
    for name in ("normalized", "Normalize.static", "Normalize.inPlace"):
        e["v3." + name] = v(2 / 7, 3 / 7, 6 / 7)
    e["v3.normalized.zero"] = zero
    e["v3.normalized.below1e-5"] = unit(vf(5e-6, 5e-6, 5e-6))
    e["v3.normalized.above1e-5"] = unit(vf(1e-5, 1e-5, 0))
    e["v3.normalized.nan"] = unit((NAN, 1.0, 2.0))
    e["v3.set"] = v(4, 5, 6)

    e["v3.dot"] = dot(position, other)
    e["v3.dot.facing"] = dot(forward, unit(sub(other, position)))
    e["v3.cross.rightUp"] = cross(right, up)
    e["v3.cross"] = cross(position, other)
    e["v3.cross.parallel"] = cross(position, scale(position, 3))
    e["v3.cross.zero"] = zero
    e["v3.distance"] = length(sub(v(1, 2, 3), v(4, 6, 3)))

    e["v3.angle.rightUp"] = 90.0
    e["v3.angle"] = angle(position, other)
    e["v3.angle.parallel"] = 0.0
    e["v3.angle.opposite"] = 180.0
    e["v3.angle.zero"] = 0.0
    e["v3.angle.tiny"] = 90.0  # short, but not zero: still a direction
    e["v3.signedAngle.forwardToRight"] = signed_angle(forward, right, up)
    e["v3.signedAngle.rightToForward"] = signed_angle(right, forward, up)
    e["v3.signedAngle"] = signed_angle(position, other, up)
    e["v3.signedAngle.parallel"] = 0.0
    e["v3.signedAngle.opposite"] = 180.0
    e["v3.signedAngle.zero"] = 0.0

    e["v3.lerp"] = lerp(position, other, 0.25)
    e["v3.lerp.above1"] = other
    e["v3.lerp.below0"] = position
    e["v3.lerpUnclamped"] = lerp_unclamped(position, other, 1.5)
    e["v3.moveTowards"] = move_towards(v(1, 1, 1), v(4, 5, 1), 2.5)
    e["v3.moveTowards.arrives"] = right
    e["v3.moveTowards.negative"] = move_towards(zero, right, -2.0)
    e["v3.moveTowards.atTarget"] = position

    e["v3.project"] = project(position, v(1, 1, 0))
    e["v3.project.onUp"] = v(0, 4, 0)
    e["v3.project.onZero"] = zero
    e["v3.projectOnPlane"] = v(3, 0, 5)
    e["v3.projectOnPlane.tilted"] = sub(position, project(position, other))
    e["v3.reflect.floor"] = v(1, 1, 0)
    e["v3.reflect"] = reflect(position, v(0, 0.6, 0.8))
    e["v3.clampMagnitude"] = v(3, 4, 0)
    e["v3.clampMagnitude.shorter"] = v(1, 2, 2)
    e["v3.scale"] = mul(position, v(2, 0.5, -1))
    e["v3.scale.inPlace"] = mul(position, v(2, 0.5, -1))
    e["v3.min"] = v(1, 0, -2)
    e["v3.max"] = v(3, 5, -1)

    p, vel = spring(position, other, zero, 0.3, INF, dt)
    e["v3.smoothDamp.step"], e["v3.smoothDamp.stepVelocity"] = p, vel
    p, vel = spring(zero, v(10, 0, 0), zero, 0.3, 5.0, 0.1)
    e["v3.smoothDamp.maxSpeed"], e["v3.smoothDamp.maxSpeedVelocity"] = p, vel
    p, vel = spring(zero, right, v(50, 0, 0), 0.3, INF, 0.1)
    e["v3.smoothDamp.stopsAtTarget"], e["v3.smoothDamp.stopsAtTargetVelocity"] = p, vel
    e["v3.smoothDamp.defaultsToDeltaTime"] = True
    e["v3.smoothDamp.maxSpeedDefaultsToDeltaTime"] = True
    passed, p, vel = spring_run(zero, v(10, -4, 2), 0.1, 1.0 / 60.0, 60)
    e["v3.smoothDamp.60.passedTarget"] = passed
    e["v3.smoothDamp.60.position"] = p
    e["v3.smoothDamp.60.velocity"] = vel

    broken = (NAN, 1.0, 2.0)
    e["v3.nan.add"] = add(broken, v(1, 1, 1))
    e["v3.nan.magnitude"] = NAN
    e["v3.nan.eq"] = False  # NaN is closer to nothing
    e["v3.nan.equals"] = True  # float.Equals counts NaN equal to itself
    e["v3.inf.add"] = (INF,) * 3
    e["v3.inf.magnitude"] = INF
    e["v3.inf.addNegative"] = (NAN,) * 3
    e["v3.overflow.magnitude"] = INF  # (3e38)^2 is past the largest float
    return e


def vector3_natives():
    e = {}
    zero, right, up = v(0, 0, 0), v(1, 0, 0), v(0, 1, 0)
    a, b = v(1, 2, 3), v(-2, 0.5, 1)
    e["v3.slerp.quarter"] = slerp(right, scale(up, 2), 0.5)
    e["v3.slerp"] = slerp(a, b, 0.3)
    e["v3.slerp.above1"] = b
    e["v3.slerp.below0"] = a
    e["v3.slerp.parallel"] = v(2, 0, 0)
    e["v3.slerp.zero"] = v(0, 0.5, 0)
    e["v3.slerpUnclamped"] = slerp(right, scale(up, 2), 2.0, clamp=False)
    e["v3.slerpUnclamped.general"] = slerp(a, b, 1.25, clamp=False)

    e["v3.rotateTowards"] = rotate_towards(right, scale(up, 3), math.pi / 4, 0.5)
    e["v3.rotateTowards.general"] = rotate_towards(a, b, 0.4, 0.25)
    e["v3.rotateTowards.arrives"] = up
    e["v3.rotateTowards.parallel"] = v(2, 0, 0)
    e["v3.rotateTowards.fromZero"] = v(0, 1, 0)

    n, t = gram_schmidt(v(0, 2, 0), v(1, 1, 0))
    e["v3.orthoNormalize2.normal"], e["v3.orthoNormalize2.tangent"] = n, t
    n, t, bn = gram_schmidt(v(1, 1, 0), v(0, 1, 1), v(1, 0, 2))
    e["v3.orthoNormalize3.normal"] = n
    e["v3.orthoNormalize3.tangent"] = t
    e["v3.orthoNormalize3.binormal"] = bn
    return e


def vector2():
    e = {}
    zero, right, up = v(0, 0), v(1, 0), v(0, 1)
    for name, value in [("zero", zero), ("one", v(1, 1)), ("up", up), ("down", v(0, -1)),
                        ("left", v(-1, 0)), ("right", right), ("positiveInfinity", (INF, INF)),
                        ("negativeInfinity", (-INF, -INF))]:
        e["v2." + name] = value

    position, other = v(1, 1), v(-2, 5)
    e["v2.walk"] = add(position, scale(unit(v(1, 1)), 5.0 * 0.1))
    e["v2.offset"] = sub(other, position)
    e["v2.negate"] = v(2, -5)
    e["v2.scaledLeft"] = scale(other, 2)
    e["v2.half"] = scale(other, 0.5)
    e["v2.mulVector"] = v(8, -3)
    e["v2.divVector"] = v(4, 0.75)
    e["v2.eq.within1e-5"] = equal(other, add(other, v(6e-6, 0)))
    e["v2.eq.beyond1e-5"] = equal(other, add(other, v(6e-6, 1e-5)))
    e["v2.neq"] = True
    e["v2.equals.exact"] = False
    e["v2.equals.same"] = True
    e["v2.hash.sameValue"] = True
    e["v2.index.get"] = 5.0
    e["v2.index.set"] = v(9, 5)
    e["v2.index.2"] = out_of_range("Vector2", 2)

    legs = v(3, 4)
    e["v2.magnitude"] = 5.0
    e["v2.sqrMagnitude"] = 25.0
    e["v2.SqrMagnitude"] = 25.0
    e["v2.normalized"] = v(0.6, 0.8)
    e["v2.Normalize.inPlace"] = v(0.6, 0.8)
    e["v2.normalized.zero"] = zero
    e["v2.normalized.below1e-5"] = unit(vf(6e-6, -6e-6))
    e["v2.normalized.nan"] = zero
    e["v2.set"] = v(-1, 0.5)

    e["v2.dot"] = dot(legs, other)
    e["v2.distance"] = length(sub(position, other))
    e["v2.angle.rightUp"] = 90.0
    e["v2.angle"] = angle(legs, other)
    e["v2.angle.parallel"] = 0.0
    e["v2.angle.opposite"] = 180.0
    e["v2.angle.zero"] = 0.0
    e["v2.signedAngle.rightToUp"] = 90.0
    e["v2.signedAngle.upToRight"] = -90.0
    e["v2.signedAngle"] = signed_angle_2d(right, v(-1, -1))
    e["v2.signedAngle.parallel"] = 0.0
    e["v2.signedAngle.opposite"] = 180.0
    e["v2.signedAngle.zero"] = 0.0

    e["v2.lerp"] = lerp(position, other, 0.4)
    e["v2.lerp.above1"] = other
    e["v2.lerpUnclamped"] = lerp_unclamped(position, other, -0.5)
    e["v2.moveTowards"] = move_towards(zero, legs, 2.0)
    e["v2.moveTowards.arrives"] = legs
    e["v2.reflect"] = v(1, 1)
    e["v2.reflect.wall"] = reflect(v(2, 1), v(-0.6, 0.8))
    e["v2.perpendicular"] = v(-1, 2)  # a quarter turn counter-clockwise
    e["v2.clampMagnitude"] = clamp_length(other, 2.0)
    e["v2.clampMagnitude.shorter"] = legs
    e["v2.scale"] = v(-3, 1)
    e["v2.scale.inPlace"] = v(-3, 1)
    e["v2.min"] = v(-2, 4)
    e["v2.max"] = v(3, 5)

    p, vel = spring(position, other, zero, 0.5, INF, 0.05)
    e["v2.smoothDamp.step"], e["v2.smoothDamp.stepVelocity"] = p, vel
    p, vel = spring(position, other, v(1, 0), 0.5, 2.0, 0.05)
    e["v2.smoothDamp.maxSpeed"], e["v2.smoothDamp.maxSpeedVelocity"] = p, vel
    e["v2.smoothDamp.defaultsToDeltaTime"] = True
    e["v2.smoothDamp.maxSpeedDefaultsToDeltaTime"] = True
    passed, p, vel = spring_run(zero, v(-3, 8), 0.1, 1.0 / 60.0, 60)
    e["v2.smoothDamp.60.passedTarget"] = passed
    e["v2.smoothDamp.60.position"] = p
    e["v2.smoothDamp.60.velocity"] = vel

    e["v2.nan.add"] = (NAN, 2.0)
    e["v2.inf.magnitude"] = INF
    return e


def vector4():
    e = {}
    zero = v(0, 0, 0, 0)
    a, b = v(1, 2, 2, 4), v(-1, 0.5, 3, 2)
    e["v4.zero"] = zero
    e["v4.one"] = v(1, 1, 1, 1)
    e["v4.positiveInfinity"] = (INF,) * 4
    e["v4.negativeInfinity"] = (-INF,) * 4
    e["v4.add"] = add(a, b)
    e["v4.sub"] = sub(a, b)
    e["v4.negate"] = scale(b, -1)
    e["v4.mul"] = scale(a, 1.5)
    e["v4.mulLeft"] = scale(b, 0.5)
    e["v4.div"] = scale(a, 0.25)
    e["v4.eq.within1e-5"] = equal(a, add(a, v(0, 0, 0, 4e-6)))
    e["v4.eq.beyond1e-5"] = equal(a, add(a, v(1e-5, 1e-5, 0, 0)))
    e["v4.neq"] = True
    e["v4.equals.same"] = True
    e["v4.hash.sameValue"] = True
    e["v4.index.get"] = 4.0
    e["v4.index.set"] = v(1, 2, 2, -1)
    e["v4.index.4"] = out_of_range("Vector4", 4)

    e["v4.magnitude"] = 5.0
    e["v4.sqrMagnitude"] = 25.0
    e["v4.Magnitude"] = length(b)
    e["v4.SqrMagnitude"] = dot(b, b)
    e["v4.normalized"] = v(0.2, 0.4, 0.4, 0.8)
    e["v4.Normalize.static"] = unit(b)
    e["v4.Normalize.inPlace"] = unit(b)
    e["v4.normalized.zero"] = zero
    e["v4.normalized.nan"] = zero
    e["v4.set"] = v(1, 2, 3, 4)

    e["v4.dot"] = dot(a, b)
    e["v4.project"] = project(a, b)
    e["v4.project.onZero"] = zero
    e["v4.distance"] = length(sub(a, b))
    e["v4.lerp"] = lerp(a, b, 0.75)
    e["v4.lerp.above1"] = b
    e["v4.lerpUnclamped"] = lerp_unclamped(a, b, 2.0)
    e["v4.moveTowards"] = move_towards(zero, a, 2.5)
    e["v4.moveTowards.arrives"] = b
    e["v4.scale"] = mul(a, b)
    e["v4.scale.inPlace"] = mul(a, b)
    e["v4.min"] = tuple(min(p, q) for p, q in zip(a, b))
    e["v4.max"] = tuple(max(p, q) for p, q in zip(a, b))
    e["v4.nan.add"] = (2.0, NAN, 2.0, 4.0)
    return e


def conversions():
    point, flat, tint = v(1, 2, 3), v(5, -6), vf(0.1, 0.2, 0.3, 0.4)
    return {
        "v3.fromVector2": flat + (0.0,),
        "v2.fromVector3": point[:2],
        "v4.fromVector3": point + (0.0,),
        "v3.fromVector4": tint[:3],
        "v4.fromVector2": flat + (0.0, 0.0),
        "v2.fromVector4": tint[:2],
        "v3.plusVector2": add(point, flat + (0.0,)),
        "v3.twoComponents": v(1, 2, 0),
        "v4.threeComponents": v(1, 2, 3, 0),
        "v4.twoComponents": v(1, 2, 0, 0),
    }


def formatting():
    v3, v2, v4 = vf(1.04, -2.56, 100), vf(0.25, -7), vf(1, 2.5, -0.75, 1234.5678)
    return {
        "v3.toString.cultureInEffect": "1,5",  # the script's own float, so the culture did change
        "v3.toString": text(v3, 1),
        "v3.toString.F3": text(v3, 3),
        "v2.toString": text(v2, 1),
        "v2.toString.F2": text(v2, 2),
        "v4.toString": text(v4, 1),
        "v4.toString.F2": text(v4, 2),
        "v3.toString.concatenated": "at " + text(v(0, 1, 0), 1),
    }


def expected():
    e = {}
    for part in (vector3(), vector3_natives(), vector2(), vector4(), conversions(), formatting()):
        e.update(part)
    return e
