"""The pose a described clip gives at a time, worked out from its keys
alone: each curve component is the cubic Hermite segment of its two
surrounding keys (value and out slope of the first, value and in slope of
the second), held at the first and last keys' values outside them; Euler
curves (degrees) turn into a quaternion about z, then x, then y; rotation
curves are Hermite per quaternion component (a key given in Euler degrees
stands for its quaternion), then normalized."""
import math


def hermite(keys, t, axis=None):
    def part(v):
        return v if axis is None else v[axis]

    t = min(max(t, keys[0]["time"]), keys[-1]["time"])
    for a, b in zip(keys, keys[1:]):
        if a["time"] <= t <= b["time"]:
            dt = b["time"] - a["time"]
            s = (t - a["time"]) / dt
            p0, p1 = part(a["value"]), part(b["value"])
            m0, m1 = part(a.get("outSlope", 0 if axis is None else [0] * 4)) * dt, \
                part(b.get("inSlope", 0 if axis is None else [0] * 4)) * dt
            h00 = 2 * s**3 - 3 * s**2 + 1
            h10 = s**3 - 2 * s**2 + s
            h01 = -2 * s**3 + 3 * s**2
            h11 = s**3 - s**2
            return h00 * p0 + h10 * m0 + h01 * p1 + h11 * m1
    return part(keys[-1]["value"])


def quaternion_multiply(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def euler_to_quaternion(degrees):
    hx, hy, hz = (math.radians(d) * 0.5 for d in degrees)
    qx = (math.sin(hx), 0.0, 0.0, math.cos(hx))
    qy = (0.0, math.sin(hy), 0.0, math.cos(hy))
    qz = (0.0, 0.0, math.sin(hz), math.cos(hz))
    return quaternion_multiply(quaternion_multiply(qy, qx), qz)


def clip_of(description, name):
    return next(a for a in description["assets"] if a["name"] == name)


def root_pose(clip, t):
    """(position, rotation quaternion x y z w) of the clip's root curves."""
    curves = {c["type"]: c["keys"] for c in clip["curves"] if c.get("path", "") == ""}
    position = [hermite(curves["position"], t, i) for i in range(3)] if "position" in curves else [0.0] * 3
    if "rotation" in curves:
        keys = [dict(k, value=list(euler_to_quaternion(k["euler"])) if "euler" in k else k["value"])
                for k in curves["rotation"]]
        q = [hermite(keys, t, i) for i in range(4)]
        length = math.sqrt(sum(c * c for c in q))
        rotation = [c / length for c in q]
    elif "euler" in curves:
        rotation = euler_to_quaternion([hermite(curves["euler"], t, i) for i in range(3)])
    else:
        rotation = (0.0, 0.0, 0.0, 1.0)
    return position, list(rotation)


def same_rotation(a, b, tolerance):
    """Quaternions q and -q are one rotation."""
    return (all(abs(x - y) <= tolerance for x, y in zip(a, b)) or
            all(abs(x + y) <= tolerance for x, y in zip(a, b)))
