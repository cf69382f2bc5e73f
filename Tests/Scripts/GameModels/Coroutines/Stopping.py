"""Stopped coroutines of the Coroutines game never go on. A coroutine takes
its first step when it starts, then one a frame; it was scheduled before
the table's own coroutine, so it steps first in each frame (Frames.py)."""


def steps(frames_waited):
    """The steps of a one-step-a-frame coroutine when the table, having
    started it and waited that many frames, stops it."""
    return 1 + frames_waited


def expected():
    return {
        "stop.steps_before_stop": steps(3),
        "stop.never_resumes": True,
        "stop.sleeper_never_wakes": True,
        "stop_enumerator.steps_before_stop": steps(2),
        "stop_enumerator.never_resumes": True,
        "by_name.handle": True,
        "by_name.steps_before_stop": steps(2),
        "by_name.never_resumes": True,
        # StopCoroutine by name stops only coroutines started by name.
        "by_name.leaves_enumerator_starts": steps(1),
        "by_name.value": 3,
        "by_name.value_frames": 3,
        # Two coroutines on the helper, one frame.
        "stop_all.steps_before_stop": 2 * steps(1),
        "stop_all.never_resume": True,
        "stop_all.leaves_the_table_running": True,
    }
