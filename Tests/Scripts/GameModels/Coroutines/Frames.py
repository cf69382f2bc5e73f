"""The frame rules of the Coroutines game, shared by its models (this file
defines no checks). The table sets Time.captureFramerate to 50: a frame adds
(1/50 as a float) times the time scale to the game time, in double
precision; the fixed step is the description's "Fixed Timestep".

Where a coroutine goes on:
- yield null: in the next frame, in the pass right after Update (before
  LateUpdate);
- WaitForSeconds(s): in that pass of the first later frame whose game time
  reaches the yielding frame's time plus s;
- WaitForFixedUpdate: right after the first fixed step of the next frame
  (Time then reads the fixed step's time and step);
- WaitForEndOfFrame: in the same frame, after LateUpdate;
- an enumerator (a custom yield instruction, WaitUntil, WaitWhile, another
  coroutine's enumerator): it runs at once as a nested coroutine, which then
  steps on like any other; the waiting coroutine goes on in the step where
  the nested one ends; one that ends in that first step leaves nothing to
  wait for, and the waiting coroutine goes on in the next frame, as after
  yield null.
Coroutines due in the same pass step in the order they were scheduled."""
import json
import os
import struct

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "Coroutines.json")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


CAPTURE_RATE = 50


def frame_step(scale):
    return f32(f32(1.0 / CAPTURE_RATE) * scale)


def fixed_step():
    with open(DESCRIPTION) as f:
        return f32(json.load(f)["settings"]["time"]["Fixed Timestep"])


def frames_for_seconds(seconds, scale):
    """The frames a WaitForSeconds(seconds) yielded at that scale waits."""
    n = 1
    while n * frame_step(scale) < f32(seconds):
        n += 1
    return n


def expected():
    return {}
