"""The Systems game's log: every form writes its line and the script goes on;
the description's build settings make a debug build."""
import json
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "Systems.json")


def expected():
    with open(DESCRIPTION) as f:
        settings = json.load(f)["settings"]
    return {
        "debug.goes_on_after_log_exception": True,
        "debug.is_debug_build": settings["build"]["isDebugBuild"],
        "debug.goes_on_after_the_log": True,
    }
