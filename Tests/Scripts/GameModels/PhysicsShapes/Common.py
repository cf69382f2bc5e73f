"""Reads the PhysicsShapes description for the models beside it (it
checks nothing itself)."""
import json
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..",
                           "Tools", "GameBuilder", "TestGames", "Checked", "PhysicsShapes.json")


def game():
    with open(DESCRIPTION) as f:
        return json.load(f)


def objects():
    return {o["name"]: o for o in game()["scenes"][0]["objects"]}


def component(o, cls):
    return next((c.get("fields", {}) for c in o["components"] if c["class"] == cls), None)


def expected():
    return {}
