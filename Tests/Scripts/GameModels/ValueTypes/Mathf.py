"""Expected values of the Mathf checks.

Worked in float64 from what each function means: trigonometry in radians,
angles elsewhere in degrees with the shortest signed difference in
(-180, 180], Round sending halves to the even neighbour, Sign counting 0 as
positive, Lerp clamping t and InverseLerp giving 0 for equal ends.
Approximately is the rule |b - a| < max(1e-6 * max(|a|, |b|), 8 * the
smallest float), applied to the floats the script passes.

SmoothDamp is the critically damped spring x'' = -2w x' - w^2 x with
w = 2 / smoothTime, advanced over each step by its closed-form solution;
only e^-(w dt) is the cubic approximation that the spring is defined with.
Its displacement is limited to maxSpeed * smoothTime, and a step that would
carry it past the target stops on the target at rest.

The engine's functions: powers of two from the integers' bits, sRGB's
transfer curve, IEEE half floats as Python's struct packs them.
"""
import math
import struct

NAN = float("nan")
INF = float("inf")
SMALLEST = 2.0 ** -149  # the smallest positive float, a denormal


def f32(x):
    """x as the nearest float, as a C# float literal or sum holds it."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def clamp01(t):
    return max(0.0, min(1.0, t))


def lerp(a, b, t):
    return a * (1.0 - clamp01(t)) + b * clamp01(t)


def inverse_lerp(a, b, x):
    return 0.0 if a == b else clamp01((x - a) / (b - a))


def sign(x):
    return 1.0 if x >= 0.0 else -1.0


def move_towards(current, target, step):
    if abs(target - current) <= step:
        return target
    return current + step * (1.0 if target >= current else -1.0)  # away for a negative step


def shortest_turn(a, b):
    """From a to b the short way round, in (-180, 180]."""
    return -(math.fmod(math.fmod(a - b + 180.0, 360.0) + 360.0, 360.0) - 180.0)


def wrap(t, length):
    """t into [0, length): t minus whole lengths."""
    return t - length * math.floor(t / length)


def ping_pong(t, length):
    """A triangle wave rising from 0 to length and back over 2 length."""
    return length - abs(wrap(t, 2.0 * length) - length)


def approximately(a, b):
    a, b = f32(a), f32(b)
    return abs(b - a) < max(1e-6 * max(abs(a), abs(b)), 8.0 * SMALLEST)


def smooth_step(a, b, t):
    t = clamp01(t)
    s = t * t * (3.0 - 2.0 * t)
    return a + (b - a) * s


def decay(x):
    """The cubic approximation of e^-x that the spring is defined with."""
    return 1.0 / (1.0 + x + 0.48 * x * x + 0.235 * x * x * x)


def spring(current, target, velocity, smooth_time, max_speed, dt):
    """One step of the damped spring: (value, velocity)."""
    w = 2.0 / max(0.0001, smooth_time)
    most = max_speed * smooth_time
    offset = max(-most, min(most, current - target))
    rest = current - offset
    e = decay(w * dt)
    # x(t) = (x0 + (v0 + w x0) t) e^-wt, v(t) = (v0 - w (v0 + w x0) t) e^-wt
    b = velocity + w * offset
    value = rest + (offset + b * dt) * e
    velocity = (velocity - w * b * dt) * e
    if (target - current) * (value - target) > 0.0:
        return target, 0.0
    return value, velocity


def spring_angle(current, target, velocity, smooth_time, max_speed, dt):
    return spring(current, current + shortest_turn(current, target), velocity, smooth_time, max_speed, dt)


def next_power_of_two(n):
    return 1 << max(0, (n - 1).bit_length())


def closest_power_of_two(n):
    return min((1 << k for k in range(31)), key=lambda p: abs(p - n))


def is_power_of_two(n):
    return n == 0 or n & (n - 1) == 0  # 0 counts, as its bits say


def gamma_to_linear(c):
    """sRGB's decoding curve on [0, 1)."""
    if c <= 0.04045:
        return c / 12.92
    return ((c + 0.055) / 1.055) ** 2.4


def linear_to_gamma(c):
    if c <= 0.0031308:
        return 12.92 * c
    return 1.055 * c ** (1.0 / 2.4) - 0.055


def to_half(x):
    return struct.unpack("<H", struct.pack("<e", x))[0]


def from_half(h):
    return struct.unpack("<e", struct.pack("<H", h))[0]


def constants():
    return {
        "mathf.PI": math.pi,
        "mathf.Infinity": INF,
        "mathf.NegativeInfinity": -INF,
        "mathf.Deg2Rad": math.pi / 180.0,
        "mathf.Rad2Deg": 180.0 / math.pi,
        "mathf.Epsilon.isSmallestFloat": True,
        "mathf.degreesToRadians": math.pi / 2.0,
        "mathf.radiansToDegrees": 180.0 / math.pi,
    }


def wrappers():
    return {
        "mathf.Sin": 0.5,
        "mathf.Cos": 0.5,
        "mathf.Tan": 1.0,
        "mathf.Asin": math.pi / 2.0,
        "mathf.Acos": math.pi,
        "mathf.Acos.outOfRange": NAN,
        "mathf.Atan": math.pi / 4.0,
        "mathf.Atan2": 3.0 * math.pi / 4.0,
        "mathf.heading": -135.0,
        "mathf.bob": 2.0 + math.sin(1.5 * math.pi) * 0.5,
        "mathf.Sqrt": math.sqrt(2.0),
        "mathf.Sqrt.negative": NAN,
        "mathf.Abs": 3.5,
        "mathf.Abs.int": 7,
        "mathf.Min": -1.0,
        "mathf.Min.int": 3,
        "mathf.Max": 2.5,
        "mathf.Max.int": -3,
        "mathf.Min.params": min(4.0, -2.5, 9.0, 0.0),
        "mathf.Max.params": max(4.0, -2.5, 9.0, 0.0),
        "mathf.Min.paramsInt": min(4, 12, -6, 1),
        "mathf.Max.paramsInt": max(4, 12, -6, 1),
        "mathf.Min.empty": 0.0,
        "mathf.Max.emptyInt": 0,
        "mathf.Pow": 1024.0,
        "mathf.Pow.root": 3.0,
        "mathf.Exp": math.e,
        "mathf.Log": math.log(10.0),
        "mathf.Log.base": 3.0,
        "mathf.Log.zero": -INF,
        "mathf.Log10": 3.0,
        "mathf.Ceil": 2.0,
        "mathf.Ceil.negative": -1.0,
        "mathf.Floor": 1.0,
        "mathf.Floor.negative": -2.0,
        # halves to the even neighbour
        "mathf.Round.2.5": 2.0,
        "mathf.Round.3.5": 4.0,
        "mathf.Round.-2.5": -2.0,
        "mathf.Round.2.6": 3.0,
        "mathf.CeilToInt": 2,
        "mathf.FloorToInt.negative": -1,
        "mathf.RoundToInt.2.5": 2,
        "mathf.RoundToInt.1.5": 2,
        "mathf.RoundToInt.negative": -2,
        "mathf.Sign.0": 1.0,
        "mathf.Sign.negative": -1.0,
        "mathf.Sign.positive": 1.0,
    }


def blends():
    e = {
        "mathf.Clamp": 100.0,
        "mathf.Clamp.below": -1.0,
        "mathf.Clamp.inside": f32(0.3),
        "mathf.Clamp.int": 3,
        "mathf.Clamp.intBelow": 0,
        "mathf.Clamp01": 1.0,
        "mathf.Clamp01.below": 0.0,
        "mathf.Clamp01.inside": f32(0.4),
        "mathf.Lerp": lerp(10.0, 20.0, 0.25),
        "mathf.Lerp.above1": 20.0,
        "mathf.Lerp.below0": 10.0,
        "mathf.LerpUnclamped": 30.0,
        "mathf.LerpUnclamped.below0": 5.0,
        "mathf.InverseLerp": inverse_lerp(10.0, 20.0, 12.5),
        "mathf.InverseLerp.reversed": inverse_lerp(20.0, 10.0, 12.5),
        "mathf.InverseLerp.beyond": 1.0,
        "mathf.InverseLerp.equalEnds": 0.0,
        "mathf.InverseLerp.equalEndsElsewhere": 0.0,
        "mathf.MoveTowards": 3.0,
        "mathf.MoveTowards.arrives": 10.0,
        "mathf.MoveTowards.down": 3.0,
        "mathf.MoveTowards.negativeDelta": move_towards(5.0, 6.0, -2.0),
        "mathf.SmoothStep": smooth_step(0.0, 10.0, 0.25),
        "mathf.SmoothStep.half": 0.0,
        "mathf.SmoothStep.above1": 10.0,
    }
    for name, t, length in [("", 7.0, 3.0), (".negative", -1.0, 3.0), (".negativeFraction", -3.5, 3.0),
                            (".whole", 6.0, 3.0)]:
        e["mathf.Repeat" + name] = wrap(t, length)
    for name, t, length in [("", 4.0, 3.0), (".rising", 7.0, 3.0), (".negative", -1.0, 3.0),
                            (".negativeFar", -4.0, 3.0)]:
        e["mathf.PingPong" + name] = ping_pong(t, length)
    for name, a, b in [("sum", f32(f32(0.1) + f32(0.2)), 0.3), ("oneUlp", 1.0, f32(1.0 + 1e-7)),
                       ("1e-7VsZero", 1e-7, 0.0), ("denormalsVsZero", 4.0 * SMALLEST, 0.0),
                       ("relative", 1000000.0, 1000000.5), ("apart", 100.0, 100.001),
                       ("nan", NAN, NAN)]:
        e["mathf.Approximately." + name] = approximately(a, b)
    return e


def damping():
    e = {}
    value, velocity = spring(0.0, 10.0, 0.0, 0.3, INF, 0.02)
    e["mathf.SmoothDamp.step"], e["mathf.SmoothDamp.stepVelocity"] = value, velocity
    value, velocity = spring(0.0, 10.0, 0.0, 0.3, 5.0, 0.1)
    e["mathf.SmoothDamp.maxSpeed"], e["mathf.SmoothDamp.maxSpeedVelocity"] = value, velocity
    value, velocity = spring(1.0, 0.0, -50.0, 0.3, INF, 0.1)
    e["mathf.SmoothDamp.stopsAtTarget"], e["mathf.SmoothDamp.stopsAtTargetVelocity"] = value, velocity
    e["mathf.SmoothDamp.defaultsToDeltaTime"] = True
    e["mathf.SmoothDamp.maxSpeedDefaultsToDeltaTime"] = True

    value, velocity, passed = 0.0, 0.0, False
    for _ in range(60):
        value, velocity = spring(value, 10.0, velocity, 0.1, INF, 1.0 / 60.0)
        passed = passed or value > 10.0
    e["mathf.SmoothDamp.60.passedTarget"] = passed
    e["mathf.SmoothDamp.60.value"] = value
    e["mathf.SmoothDamp.60.velocity"] = velocity

    yaw, velocity = spring_angle(350.0, 10.0, 0.0, 0.2, INF, 0.02)
    e["mathf.SmoothDampAngle.step"], e["mathf.SmoothDampAngle.stepVelocity"] = yaw, velocity
    for _ in range(60):
        yaw, velocity = spring_angle(yaw, 10.0, velocity, 0.1, INF, 1.0 / 60.0)
    e["mathf.SmoothDampAngle.60.value"] = yaw  # 370: the angle is not wrapped back
    e["mathf.SmoothDampAngle.maxSpeed"] = spring_angle(10.0, -80.0, 0.0, 0.5, 30.0, 0.1)[0]
    e["mathf.SmoothDampAngle.defaultsToDeltaTime"] = True
    e["mathf.SmoothDampAngle.maxSpeedDefaultsToDeltaTime"] = True
    return e


def angles():
    return {
        "mathf.DeltaAngle.across180": shortest_turn(170.0, -170.0),
        "mathf.DeltaAngle.backAcross180": shortest_turn(-170.0, 170.0),
        "mathf.DeltaAngle.half": 180.0,
        "mathf.DeltaAngle.minusHalf": 180.0,
        "mathf.DeltaAngle.turns": 0.0,
        "mathf.DeltaAngle.shortWay": -170.0,
        "mathf.LerpAngle": 350.0 + shortest_turn(350.0, 10.0) * 0.5,
        "mathf.LerpAngle.back": 10.0 + shortest_turn(10.0, 350.0) * 0.25,
        "mathf.LerpAngle.clamped": 10.0 + shortest_turn(10.0, 350.0),
        "mathf.MoveTowardsAngle": 355.0,
        "mathf.MoveTowardsAngle.arrives": 10.0,
        "mathf.MoveTowardsAngle.back": 5.0,
    }


def natives():
    return {
        "mathf.NextPowerOfTwo.17": next_power_of_two(17),
        "mathf.NextPowerOfTwo.32": next_power_of_two(32),
        "mathf.NextPowerOfTwo.1": next_power_of_two(1),
        "mathf.ClosestPowerOfTwo.20": closest_power_of_two(20),
        "mathf.ClosestPowerOfTwo.30": closest_power_of_two(30),
        "mathf.IsPowerOfTwo.0": is_power_of_two(0),
        "mathf.IsPowerOfTwo.64": is_power_of_two(64),
        "mathf.IsPowerOfTwo.96": is_power_of_two(96),
        "mathf.GammaToLinearSpace.half": gamma_to_linear(0.5),
        "mathf.GammaToLinearSpace.dark": gamma_to_linear(f32(0.02)),
        "mathf.GammaToLinearSpace.one": 1.0,  # white stays white
        "mathf.LinearToGammaSpace": linear_to_gamma(f32(0.2)),
        "mathf.LinearToGammaSpace.dark": linear_to_gamma(f32(0.002)),
        "mathf.FloatToHalf.1": to_half(1.0),
        "mathf.FloatToHalf.-2": to_half(-2.0),
        "mathf.FloatToHalf.third": to_half(f32(1.0 / 3.0)),
        "mathf.HalfToFloat.15360": from_half(15360),
        "mathf.HalfToFloat.third": from_half(0x3555),
        "mathf.PerlinNoise.repeats": True,
        "mathf.PerlinNoise.varies": True,
    }


def expected():
    e = {}
    for part in (constants(), wrappers(), blends(), damping(), angles(), natives()):
        e.update(part)
    return e
