"""The villager's character controller: a capsule (height 2, the default)
moved by displacements, stopping its skin width (0.08, the default) short
of what it meets. Its velocity is the last move over the step it was made
in; a simple move goes at its speed for one step.

The walker's own setting (Walker.cs): walk speed 2."""
import json
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..",
                           "Tools", "GameBuilder", "TestGames", "Checked", "Platformer3D.json")
HEIGHT = 2.0
SKIN = 0.08
WALK_SPEED = 2.0


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    objects = {o["name"]: o for o in game["scenes"][0]["objects"]}
    dt = game["settings"]["time"]["Fixed Timestep"]
    x, y, z = objects["Villager"]["position"]
    floor = objects["Floor"]
    top = floor.get("position", [0, 0, 0])[1] + floor["scale"][1] / 2
    return {
        # Half a metre sideways in the air: nothing in the way.
        "npc.air.flags": "None",
        "npc.air.position": [x + 0.5, y, z],
        "npc.air.velocity": [0.5 / dt, 0, 0],
        "npc.air.grounded": False,
        # Five metres down: it lands on the floor, its skin above the top.
        "npc.hit.other": "Floor",
        "npc.hit.normal": [0, 1, 0],
        "npc.hit.moveDirection": [0, -1, 0],
        "npc.drop.flags": "Below",
        "npc.drop.collisionFlags": "Below",
        "npc.drop.height": Near(top + HEIGHT / 2 + SKIN, 1e-4),
        "npc.drop.grounded": True,
        "npc.walk.grounded": True,
        "npc.walk.advance": WALK_SPEED * dt,
    }
