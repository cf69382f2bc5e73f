"""Expected values of the Colors checks (ColorChecks.cs): colours as tuples
(r, g, b, a) in float64, the sRGB curves from their definition, hue,
saturation and value from Python's colorsys, bytes rounded exactly."""
import colorsys
import struct
from fractions import Fraction


def f32(x):
    """The float32 a C# literal such as 0.8f stands for."""
    return struct.unpack("f", struct.pack("f", x))[0]


def rgba(r, g, b, a=1.0):
    return (f32(r), f32(g), f32(b), f32(a))


RED = (1.0, 0.0, 0.0, 1.0)
GREEN = (0.0, 1.0, 0.0, 1.0)
BLUE = (0.0, 0.0, 1.0, 1.0)
WHITE = (1.0, 1.0, 1.0, 1.0)
BLACK = (0.0, 0.0, 0.0, 1.0)
YELLOW = (1.0, 0.92156863, 0.015686275, 1.0)
CYAN = (0.0, 1.0, 1.0, 1.0)
MAGENTA = (1.0, 0.0, 1.0, 1.0)
GREY = (0.5, 0.5, 0.5, 1.0)
CLEAR = (0.0, 0.0, 0.0, 0.0)


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def mul(a, b):
    return tuple(x * y for x, y in zip(a, b))


def scale(a, k):
    return tuple(x * k for x in a)


def lerp_unclamped(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def lerp(a, b, t):
    return lerp_unclamped(a, b, min(1.0, max(0.0, t)))


def grayscale(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def decode(c):
    """sRGB to linear; above 1 the plain power 2.2."""
    if c <= 0.04045:
        return c / 12.92
    if c < 1.0:
        return ((c + 0.055) / 1.055) ** 2.4
    return c ** 2.2


def encode(c):
    """Linear to sRGB; nothing below 0, above 1 the plain power 1 / 2.2."""
    if c <= 0.0:
        return 0.0
    if c <= 0.0031308:
        return 12.92 * c
    if c < 1.0:
        return 1.055 * c ** (1 / 2.4) - 0.055
    return c ** (1 / 2.2)


def linear(c):
    return (decode(c[0]), decode(c[1]), decode(c[2]), c[3])


def gamma(c):
    return (encode(c[0]), encode(c[1]), encode(c[2]), c[3])


def hsv(c):
    return colorsys.rgb_to_hsv(c[0], c[1], c[2])


def from_hsv(h, s, v, hdr=True):
    r, g, b = colorsys.hsv_to_rgb(h, s, v)
    if not hdr:
        r, g, b = (min(1.0, max(0.0, x)) for x in (r, g, b))
    return (r, g, b, 1.0)


def to_byte(x):
    """The nearest byte to the clamped float32 times 255, halves upwards."""
    exact = Fraction(min(1.0, max(0.0, f32(x)))) * 255
    down = exact.numerator // exact.denominator
    return down + 1 if exact - down >= Fraction(1, 2) else down


def to_bytes(c):
    return tuple(to_byte(x) for x in c)


def lerp_bytes(a, b, t):
    """Each byte a + (b - a) t with its fraction dropped."""
    return tuple(int(x + (y - x) * t) for x, y in zip(a, b))


def text(c, digits):
    return "RGBA(%s)" % ", ".join("%.*f" % (digits, x) for x in c)


def expected():
    tint = rgba(0.8, 0.4, 0.2, 0.5)
    sky = rgba(0.2, 0.6, 1.0)
    t = 0.25
    fade = 0.5
    e = {}

    for name, value in [("red", RED), ("green", GREEN), ("blue", BLUE), ("white", WHITE), ("black", BLACK),
                        ("yellow", YELLOW), ("cyan", CYAN), ("magenta", MAGENTA), ("gray", GREY),
                        ("grey", GREY), ("clear", CLEAR)]:
        e["color." + name] = value
    e["color.rgbIsOpaque"] = (0.2, 0.6, 1.0, 1.0)

    e["color.add"] = add(tint, sky)
    e["color.subtract"] = sub(WHITE, tint)
    e["color.tint"] = mul(tint, sky)
    e["color.dim"] = scale(tint, fade)
    e["color.dimScalarFirst"] = scale(tint, fade)
    e["color.divide"] = scale(tint, 0.25)
    e["color.overbright"] = scale(sky, 3)

    # == as vectors: the alpha 1e-6 apart is within 1e-5, 1e-4 apart is not.
    e["color.equalWithin"] = True
    e["color.equalBeyond"] = False
    e["color.notEqual"] = True
    e["color.equalsExact"] = False
    e["color.equalsBoxed"] = True
    e["color.equalsOtherType"] = False
    e["color.hashOfEqual"] = True

    e["color.lerp"] = lerp(RED, BLUE, t)
    e["color.lerpAbove"] = BLUE
    e["color.lerpBelow"] = RED
    e["color.fadeOut"] = lerp(tint, CLEAR, fade)
    e["color.lerpUnclamped"] = lerp_unclamped(BLACK, tint, 1.5)
    e["color.lerpUnclampedBack"] = lerp_unclamped(RED, BLUE, -0.5)

    e["color.grayscale"] = grayscale(tint)
    e["color.grayscaleWhite"] = 1.0
    e["color.grayscaleYellow"] = grayscale(YELLOW)
    e["color.maxComponent"] = 0.8
    e["color.maxIgnoresAlpha"] = 0.3

    e["color.linear"] = linear(tint)
    e["color.linearFoot"] = (0.02 / 12.92, 0.0, 1.0, 0.3)
    e["color.linearHdr"] = (2 ** 2.2, 4 ** 2.2, 1.5 ** 2.2, 1.0)
    e["color.gamma"] = gamma(tint)
    e["color.gammaFoot"] = (0.002 * 12.92, 0.0, 1.0, 0.3)
    e["color.gammaHdr"] = (2 ** (1 / 2.2), 4 ** (1 / 2.2), 1.5 ** (1 / 2.2), 1.0)
    e["color.gammaNegative"] = (0.0, gamma((0.5, 0.5, 0.5, 1))[0], gamma((0.25, 0.25, 0.25, 1))[0], 1.0)
    # The curves are inverses of each other.
    e["color.linearThenGamma"] = Near(sky, 1e-4)

    swatches = [("tint", tint), ("sky", sky), ("grey", GREY), ("black", BLACK), ("yellow", YELLOW),
                ("leaf", rgba(0.2, 0.9, 0.4)), ("rose", rgba(0.9, 0.1, 0.5)), ("violet", rgba(0.5, 0.1, 0.9)),
                ("hdr", (2.0, 1.0, 0.0, 1.0))]
    for name, c in swatches:
        e["color.hsv." + name] = hsv(c)
        e["color.hsvBack." + name] = (c[0], c[1], c[2], 1.0)
    # A grey has no hue nor saturation.
    assert e["color.hsv.grey"] == (0.0, 0.0, 0.5)
    for i, h in enumerate([0.1, 0.3, 0.5, 0.7, 0.9]):
        e["color.hue%d" % i] = from_hsv(f32(h), 0.5, 0.8)
    e["color.hsvRed"] = RED
    e["color.hsvHueOneIsRed"] = RED
    e["color.hsvNoSaturation"] = (0.3, 0.3, 0.3, 1.0)
    e["color.hsvBright"] = from_hsv(0.5, 0.5, 2.0)
    e["color.hsvBrightHdr"] = (1.0, 2.0, 2.0, 1.0)
    e["color.hsvBrightClamped"] = (1.0, 1.0, 1.0, 1.0)

    e["color.indexSet"] = (0.4, 0.4, 0.2, 1.0)
    e["color.indexGet"] = 0.6
    e["color.indexAbove"] = "IndexOutOfRangeException: Invalid Color index: 4"
    e["color.indexBelow"] = "IndexOutOfRangeException: Invalid Color index: -1"

    e["color.toVector4"] = tint
    e["color.fromVector4"] = (0.1, 0.2, 0.3, 0.4)

    bytes_ = to_bytes(tint)
    assert bytes_ == (204, 102, 51, 128)
    e["color32.fromColor"] = bytes_
    e["color32.clamps"] = to_bytes((-0.5, 1.5, 0.999, 0.001))
    e["color32.rounds"] = to_bytes((0.1, 0.3, 1 / 510, 0.7))
    e["color32.toColor"] = tuple(x / 255 for x in bytes_)
    e["color32.roundTrip"] = (1, 127, 128, 254)
    low, high = (0, 100, 200, 255), (255, 0, 100, 255)
    e["color32.lerp"] = lerp_bytes(low, high, t)
    e["color32.lerpAbove"] = high
    e["color32.lerpBelow"] = low
    e["color32.lerpUnclamped"] = lerp_bytes((100, 100, 100, 100), (150, 120, 110, 200), 1.5)

    e["color.toString"] = text(tint, 3)
    e["color.toStringFormat"] = text(tint, 1)
    e["color32.toString"] = "RGBA(%d, %d, %d, %d)" % bytes_
    e["color32.toStringFormat"] = "RGBA(%02X, %02X, %02X, %02X)" % bytes_
    # Without the culture in force the two checks below would prove nothing.
    e["color.germanCultureActive"] = "0,5"
    e["color.toStringGerman"] = text(sky, 3)
    e["color.toStringFormatGerman"] = text(sky, 2)
    return e
