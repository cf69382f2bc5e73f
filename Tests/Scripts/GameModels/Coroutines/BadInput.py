"""Null routines and names, a name no method has, a null predicate and a
negative wait: the engine's exceptions or null, and the table goes on."""


def expected():
    null = "NullReferenceException: (null)"
    return {
        "bad.start_null_enumerator": null,
        "bad.start_null_name": null,
        "bad.stop_null_coroutine": null,
        "bad.stop_null_enumerator": null,
        "bad.start_missing_name": True,
        "bad.wait_until_null": "ArgumentNullException predicate",
        # A wait that is already over goes on in the next frame.
        "bad.negative_wait_frames": 1,
    }
