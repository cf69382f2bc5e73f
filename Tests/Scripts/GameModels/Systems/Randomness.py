"""The dice of the Systems game: the scripts' xorshift generator, seeded as
Random.InitState seeds it, its unit float and its ranges, in float
arithmetic."""
import math
import struct

MASK = 0xFFFFFFFF
# The unit float's factor: the float whose bits are 0x34000001, a little
# more than 2^-23, so that 0x7FFFFF gives 1.
UNIT = struct.unpack("<f", struct.pack("<I", 0x34000001))[0]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Rand:
    def __init__(self, seed):
        self.x = seed & MASK
        self.y = (1812433253 * self.x + 1) & MASK
        self.z = (1812433253 * self.y + 1) & MASK
        self.w = (1812433253 * self.z + 1) & MASK

    def draw(self):
        t = self.x ^ ((self.x << 11) & MASK)
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = self.w ^ (self.w >> 19) ^ t ^ (t >> 8)
        return self.w

    def value(self):
        return f32((self.draw() & 0x7FFFFF) * UNIT)

    def range_float(self, low, high):
        t = self.value()
        return f32(f32(t * low) + f32(f32(1 - t) * high))

    def range_int(self, low, high):
        if low == high:
            return low
        if low < high:
            return low + self.draw() % ((high - low) & MASK)
        return low - self.draw() % ((low - high) & MASK)


def between(a, b, t):
    return f32(a + f32(f32(b - a) * t))


def hsv(h, s, v):
    """The six sectors of the hue wheel."""
    if s == 0:
        return (v, v, v)
    if v == 0:
        return (0.0, 0.0, 0.0)
    sector = f32(h * 6)
    index = math.floor(sector)
    f = f32(sector - index)
    p = f32(v * f32(1 - s))
    q = f32(v * f32(1 - f32(s * f)))
    t = f32(v * f32(1 - f32(s * f32(1 - f))))
    return {1: (q, v, p), 2: (p, v, t), 3: (p, q, v), 4: (t, p, v), 5: (v, p, q), -1: (v, p, q)}.get(index, (v, t, p))


def color_hsv(rand, hue, saturation, value, alpha):
    h = between(hue[0], hue[1], rand.value())
    s = between(saturation[0], saturation[1], rand.value())
    v = between(value[0], value[1], rand.value())
    r, g, b = hsv(h, s, v)
    return (r, g, b, between(alpha[0], alpha[1], rand.value()))


def expected():
    rand = Rand(42)
    checks = {"random.seed_after_init": rand.x}
    checks["random.damage"] = rand.range_float(10.0, 20.0)
    checks["random.roll"] = rand.range_int(1, 7)
    checks["random.chance"] = rand.value()
    checks["random.lane"] = rand.range_int(5, 1)
    checks["random.seed_moved_on"] = rand.x != 42
    # The same seed gives the same four draws again.
    checks["random.same_seed_same_draws"] = True
    checks["random.empty_int_range"] = 3
    checks["random.empty_range_draws_nothing"] = True

    rand = Rand(7)
    checks["random.tint"] = color_hsv(rand, (0.0, 1.0), (0.5, 1.0), (0.5, 1.0), (1.0, 1.0))
    checks["random.grey"] = color_hsv(rand, (f32(0.3), f32(0.3)), (0.0, 0.0), (0.25, 0.75), (0.5, 0.5))
    checks["random.rolls_stay_in_range"] = True
    return checks
