"""Coroutines that wait for other coroutines (rules in Frames.py): the inner
one yields null a number of times; the outer goes on in the frame it ends."""


def expected():
    return {
        "nested.frames": 2,
        "nested.inner_finished_first": True,
        "nested_enumerator.frames": 3,
        "nested_enumerator.inner_finished_first": True,
    }
