"""The Systems game's clock. The manager sets Time.captureFramerate to 50:
each frame then adds (1/50 as a float) times the time scale to the game
time, kept in double precision, whatever the machine's speed."""
import math
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


CAPTURE_STEP = f32(1.0 / 50)


def step(scale):
    return f32(CAPTURE_STEP * scale)


def frames_until(elapsed, scale):
    """The frames after a mark until the game time since it reaches elapsed."""
    n = 0
    while n * step(scale) < elapsed:
        n += 1
    return n


def expected():
    return {
        "time.delta_time": step(1.0),
        "time.scale": 1.0,
        "time.frames_waited": 25,
        "time.after_25_frames": f32(25 * step(1.0)),
        # Time.timeScale = -1 is refused and the scale stays 0.5.
        "time.scale_after_refused_value": 0.5,
        "time.delta_at_half_scale": step(0.5),
        "time.frames_for_a_game_second_at_half_scale": frames_until(f32(0.995), 0.5),
        "time.delta_back_at_full_scale": step(1.0),
    }
