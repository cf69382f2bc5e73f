"""Each yield instruction of the Coroutines game's table (rules in Frames.py)."""
import importlib.util
import os

spec = importlib.util.spec_from_file_location("coroutine_frames", os.path.join(os.path.dirname(__file__), "Frames.py"))
frames = importlib.util.module_from_spec(spec)
spec.loader.exec_module(frames)


def expected():
    seconds = frames.frames_for_seconds(0.5, 0.5)
    # 0.5 s at half scale: 50 frames of (0.01 as a float) fall just short of
    # 0.5, so the 51st frame goes on.
    return {
        "null.frames": 1,
        "null.game_time": frames.frame_step(1.0),
        "null.after_update": True,
        "null.before_late_update": True,
        "seconds.frames": seconds,
        "seconds.game_time": seconds * frames.frame_step(0.5),
        "seconds.capture_time": seconds / frames.CAPTURE_RATE,
        # Time stands still at scale 0; the real-time wait ends in the first
        # frame after 0.3 s of the machine's clock. Frames come at most 1000 a
        # second (the player's cap), so one takes a millisecond or so: the
        # tolerance (0.13 s) leaves a loaded machine a hundred times that.
        "realtime.game_time": 0.0,
        "realtime.waited": Near(0.3, 0.1),
        "realtime.waited_at_least": True,
        # The fixed steps catch up with the frame time exactly: both add the
        # same floats (two fixed steps of 0.01 make one frame of 0.02).
        "fixed.fixed_time_at_yield_is_frame_time": True,
        "fixed.frames": 1,
        "fixed.fixed_time_since_yield": frames.fixed_step(),
        "fixed.time_is_fixed_time": True,
        "fixed.delta_is_fixed_step": frames.fixed_step(),
        "fixed.fixed_updates_before": 1,
        "fixed.update_not_yet": True,
        "fixed.then_null_frames": 1,
        "end_of_frame.frames": 0,
        "end_of_frame.after_late_update": True,
        "wait_until.frames": 3,
        "wait_while.frames": 4,
        # Its nested coroutine ends in its first step (Frames.py).
        "wait_until.already_true_frames": 1,
        "custom.frames": 5,
    }
