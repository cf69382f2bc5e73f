"""The difficulty curves of the Systems game: cubic Hermite segments between
the keys, held at the end keys' values outside them."""


def hermite(keys, t):
    """keys: (time, value, in tangent, out tangent), times rising."""
    if t <= keys[0][0]:
        return keys[0][1]
    if t >= keys[-1][0]:
        return keys[-1][1]
    for left, right in zip(keys, keys[1:]):
        if left[0] <= t <= right[0]:
            dx = right[0] - left[0]
            s = (t - left[0]) / dx
            m0 = dx * left[3]
            m1 = dx * right[2]
            return ((2 * s**3 - 3 * s**2 + 1) * left[1] + (s**3 - 2 * s**2 + s) * m0 +
                    (s**3 - s**2) * m1 + (3 * s**2 - 2 * s**3) * right[1])
    raise ValueError(t)


def linear(t0, v0, t1, v1):
    """Both keys take the line's slope as both tangents; one key for equal
    times."""
    if t0 == t1:
        return [(t0, v0, 0.0, 0.0)]
    slope = (v1 - v0) / (t1 - t0)
    return [(t0, v0, slope, slope), (t1, v1, slope, slope)]


def ease_in_out(t0, v0, t1, v1):
    return [(t0, v0, 0.0, 0.0), (t1, v1, 0.0, 0.0)]


def expected():
    ramp = linear(0, 0, 2, 10)
    ease = ease_in_out(0, 0, 1, 1)
    waves = ease_in_out(1, 2, 10, 20)
    flat = [(0, 3, 0.0, 0.0), (4, 3, 0.0, 0.0)]
    custom = [(0, 1, 0.0, 2.0), (2, 3, 0.5, 0.0)]
    return {
        "curve.linear_at_0_5": hermite(ramp, 0.5),
        "curve.linear_at_1_5": hermite(ramp, 1.5),
        "curve.linear_before_start": hermite(ramp, -1),
        "curve.linear_after_end": hermite(ramp, 3),
        "curve.linear_length": len(ramp),
        "curve.linear_start_tangents": ramp[0][2:],
        "curve.linear_end_tangents": ramp[1][2:],
        "curve.linear_single_key": len(linear(1, 4, 1, 9)),
        "curve.ease_at_0_25": hermite(ease, 0.25),
        "curve.ease_at_0_5": hermite(ease, 0.5),
        "curve.ease_at_0_9": hermite(ease, 0.9),
        "curve.wave_3": hermite(waves, 3),
        "curve.wave_7": hermite(waves, 7),
        "curve.constant_inside": hermite(flat, 2),
        "curve.constant_after": hermite(flat, 5),
        "curve.constant_tangent": flat[0][3],
        "curve.first_key_index": 0,
        "curve.second_key_index": 1,
        "curve.hermite_at_1": hermite(custom, 1),
        "curve.hermite_at_0_5": hermite(custom, 0.5),
        # A key added between the two goes in the middle; the curve passes
        # through it, whatever tangents smoothing gives it.
        "curve.middle_key_index": 1,
        "curve.middle_key_value": 2.25,
        "curve.length_after_adds": 3,
        "curve.key_1_value": 2.25,
    }
