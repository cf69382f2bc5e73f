"""The Systems game's delayed calls. Each is due its delay after the frame
time at which it was scheduled, a repeating one again every repeat rate,
and runs in the first fixed or frame step whose time reaches that; the
checks come at the first frame whose game time since the mark reaches the
threshold (frames of 1/50 s, Clock.py)."""
import importlib.util
import os

spec = importlib.util.spec_from_file_location("systems_clock", os.path.join(os.path.dirname(__file__), "Clock.py"))
clock = importlib.util.module_from_spec(spec)
spec.loader.exec_module(clock)


def check_time(threshold):
    """The game time since the mark at the frame of the check."""
    return clock.frames_until(clock.f32(threshold), 1.0) * clock.step(1.0)


def calls_by(elapsed, first, rate=None):
    if rate is None:
        return 1 if first <= elapsed else 0
    n = 0
    while first + n * rate <= elapsed:
        n += 1
    return n


def expected():
    checks = {
        "invoke.spawn_pending": True,
        # The engine schedules any name; a method that is not there is
        # passed over silently when the call is due.
        "invoke.missing_method_pending": True,
        "invoke.any_pending": True,
        "invoke.other_name_pending": False,
        "invoke.negative_rate": "QueltException: Invoke repeat rate has to be larger than 0.00001F)",
    }
    half = check_time(0.49)
    checks["invoke.spawned_by_0_5"] = calls_by(half, 0.31)
    checks["invoke.ticks_by_0_5"] = calls_by(half, 0.11, 0.25)
    checks["invoke.spawn_still_pending"] = calls_by(half, 0.31) == 0
    checks["invoke.missing_method_still_pending"] = calls_by(half, 0.05) == 0
    checks["invoke.tick_still_pending"] = True
    ticks = calls_by(check_time(0.99), 0.11, 0.25)
    checks["invoke.ticks_by_1_0"] = ticks
    checks["invoke.tick_pending_after_cancel"] = False
    checks["invoke.ticks_by_1_5"] = ticks
    # Already due: it runs in the next frame step pass, before the next frame.
    checks["invoke.spawned_after_negative_delay"] = 1
    pings = calls_by(check_time(0.29), 0.05, 0.1)
    checks["invoke.pings_by_0_3"] = pings
    checks["invoke.any_pending_after_cancel_all"] = False
    checks["invoke.pings_after_cancel_all"] = pings
    # The first Spawn and the one of the negative delay; the five-second
    # one was cancelled with the rest.
    checks["invoke.spawned_in_all"] = 2
    return checks
