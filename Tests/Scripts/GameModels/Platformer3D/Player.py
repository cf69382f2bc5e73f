"""The player's drop, jump, landing and run into the wall, stepped as the
physics kit integrates a body between contacts: each fixed step
v += g * dt, then x += v * dt (semi-implicit Euler). A contact is found at
the start of a step from the positions the previous step left, so a
collision message comes in the step after the one that brings the shapes
together.

The controller's own settings (PlayerController.cs): runSpeed 4, jump
impulse 11, ground check 0.6 below the centre, the jump in fixed step 80,
the quit in step 200."""
import json
import math
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..",
                           "Tools", "GameBuilder", "TestGames", "Checked", "Platformer3D.json")
RUN_SPEED = 4.0
JUMP_IMPULSE = 11.0
GROUND_CHECK = 0.6
JUMP_STEP = 80

# After the drop the kit pushes the box out of the floor a share of the
# overlap each step; 57 steps after the landing what is left is far below a
# millimetre. Heights measured from the resting box carry that much.
SETTLED = 1e-3


def description():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    objects = {o["name"]: o for o in game["scenes"][0]["objects"]}
    materials = {a["name"]: a for a in game["assets"]}
    return game, objects, materials


def expected():
    game, objects, materials = description()
    g = -game["settings"]["physics"]["m_Gravity"][1]
    dt = game["settings"]["time"]["Fixed Timestep"]
    player = objects["Player"]
    body = player["components"][0]["fields"]
    mass = body["m_Mass"]
    half = 0.5  # a unit box collider
    floor = objects["Floor"]
    floor_top = floor.get("position", [0, 0, 0])[1] + floor["scale"][1] / 2
    wall = objects["Wall"]
    wall_face = wall["position"][0] - wall["scale"][0] / 2
    slick = materials["Slick"]["fields"]
    rest = floor_top + half

    e = {
        "body.mass": mass,
        "body.constraints": "FreezeRotation",  # m_Constraints 112
        "body.useGravity": True,
        "body.isKinematic": False,
        "body.collisionDetectionMode": "Discrete",
        "body.interpolation": "None",
        "physics.gravity": [0, -g, 0],
        "player.material": "Slick",
        "player.material.friction": slick["dynamicFriction"],
        "player.material.combine": "Minimum",  # frictionCombine 1
    }

    # The drop: free fall from the start height until the box's bottom is at
    # or below the floor's top.
    y, v, n = player["position"][1], 0.0, 0
    e["air.grounded"] = y - floor_top <= GROUND_CHECK
    while y - half > floor_top:
        v -= g * dt
        y += v * dt
        n += 1
    e["fall.other"] = "Floor"
    e["fall.steps"] = n + 1
    # A box face on a larger face touches it at the face's four corners.
    e["fall.contacts"] = 4
    # The normal points away from the floor, towards the player.
    e["fall.normal"] = [0, 1, 0]
    # The speed it meets the floor with, before the contact stops it.
    e["fall.impactSpeed"] = abs(v)
    e["fall.hasRigidbody"] = False
    e["fall.transform"] = "Floor"

    # A force that is no number (or infinite) is refused.
    e["nanForce.velocityChange"] = 0.0

    # Settled, the ground check finds the floor's top below the centre.
    e["ground.distance"] = Near(rest - floor_top, SETTLED)
    e["ground.point"] = [player["position"][0], floor_top, player["position"][2]]
    e["ground.normal"] = [0, 1, 0]
    e["ground.collider"] = "Floor"
    e["ground.hasRigidbody"] = False
    e["rest.height"] = Near(rest, SETTLED)

    # The jump: the run's velocity change and the impulse over the mass,
    # from rest.
    vx, vy = RUN_SPEED, JUMP_IMPULSE / mass
    e["jump.velocity"] = Near([vx, vy, 0], 1e-4)
    heights = [0.0]
    while True:
        vy -= g * dt
        heights.append(heights[-1] + vy * dt)
        if heights[-1] <= heights[-2]:
            break
    apex = len(heights) - 2
    e["apex.rise"] = heights[apex]
    e["apex.height"] = Near(rest + heights[apex], SETTLED)
    e["apex.x"] = RUN_SPEED * dt * apex
    e["apex.steps"] = apex
    while heights[-1] > 0:
        vy -= g * dt
        heights.append(heights[-1] + vy * dt)
    landing = len(heights) - 1
    e["land.steps"] = landing
    e["land.airTime"] = landing * dt
    # The player's material has no friction and wins the combine (minimum
    # over average): landing takes nothing of the run.
    e["land.velocityX"] = RUN_SPEED
    e["land.impactSpeed"] = math.hypot(RUN_SPEED, vy)

    k = 0
    while RUN_SPEED * dt * k + half < wall_face:
        k += 1
    e["bump.other"] = "Wall"
    e["bump.steps"] = k
    e["bump.normal"] = [-1, 0, 0]
    e["end.x"] = Near(wall_face - half, SETTLED)

    # Coins the box passes through on the way (sampled at each step, as the
    # kit finds trigger overlaps).
    coins = [(o["position"], o["components"][0]["fields"]["m_Radius"]) for name, o in objects.items()
             if name.startswith("Coin")]
    taken = set()
    for step in range(k + 1):
        x = RUN_SPEED * dt * step
        y = rest + (heights[step] if step < len(heights) else 0.0)
        for i, (c, r) in enumerate(coins):
            dx = max(0.0, abs(c[0] - x) - half)
            dy = max(0.0, abs(c[1] - y) - half)
            dz = max(0.0, abs(c[2]) - half)
            if dx * dx + dy * dy + dz * dz < r * r:
                taken.add(i)
    e["end.coins"] = len(taken)
    return e
