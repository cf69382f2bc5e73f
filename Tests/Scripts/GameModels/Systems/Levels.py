"""The Systems game's streamed level: the description's second scene,
loaded additively with its activation held back, then let go."""
import json
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "Systems.json")


def expected():
    with open(DESCRIPTION) as f:
        scenes = json.load(f)["scenes"]
    second = [s["name"] for s in scenes].index("Second")
    arrival = next(o for o in scenes[second]["objects"] if o["name"] == "Arrival")
    return {
        "scene.count_before": 1,
        "scene.in_build_settings": len(scenes),
        "scene.active": scenes[0]["name"],
        "scene.missing_level_gives_no_operation": True,
        "scene.activation_held": False,
        "scene.priority": 2,
        # A negative priority is refused with an error and 0 is used.
        "scene.priority_after_negative": 0,
        # A load that may not activate stops at 0.9 and is not done.
        "scene.progress_while_held": 0.9,
        "scene.done_while_held": False,
        "scene.awake_while_held": False,
        "scene.progress_at_end": 1.0,
        "scene.done": True,
        "scene.awake_at_end": True,
        "scene.count_after": 2,
        "scene.second_loaded": True,
        "scene.second_build_index": second,
        "scene.arrival_position": tuple(arrival["position"]),
        "scene.manager_still_here": True,
    }
