"""The 2D player's drop, jump, landing and run into the wall, stepped as the
2D kit integrates a body: each fixed step v += g * dt, then x += v * dt
(semi-implicit Euler). The kit sweeps moving bodies against the static
ground within the step (continuous collision), so a contact begins in the
step that would carry the box into the ground or the wall, and the box stops
at the contact.

The kit keeps a skin of 0.01 around each polygon and lets two skins overlap
by its linear slop, 0.005: boxes rest 2 * 0.01 - 0.005 = 0.015 apart.

The controller's own settings (PlayerController2D.cs): runSpeed 4, jump
impulse 11, ground check 0.6 below the centre, the jump in fixed step 80,
the quit in step 200."""
import json
import math
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..",
                           "Tools", "GameBuilder", "TestGames", "Checked", "Platformer2D.json")
RUN_SPEED = 4.0
JUMP_IMPULSE = 11.0
GROUND_CHECK = 0.6
REST_GAP = 2 * 0.01 - 0.005
# The position solver closes in on the rest gap over a few steps; what it
# leaves after the settling is far below this.
SETTLED = 1e-4


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    objects = {o["name"]: o for o in game["scenes"][0]["objects"]}
    g = -game["settings"]["physics2d"]["m_Gravity"][1]
    dt = game["settings"]["time"]["Fixed Timestep"]
    player = objects["Player"]
    mass = player["components"][0]["fields"]["m_Mass"]
    half = 0.5  # a unit box
    ground = objects["Ground"]
    top = ground["components"][0]["fields"]["m_Size"][1] / 2
    wall = objects["Wall"]
    wall_face = wall["position"][0] - wall["components"][0]["fields"]["m_Size"][0] / 2
    rest = top + REST_GAP + half
    x0, y0 = player["position"][0], player["position"][1]

    e = {
        "body.mass": mass,
        "body.gravityScale": 1,
        "body.freezeRotation": True,  # m_Constraints 4
        "body.isKinematic": False,
        "physics2d.gravity": [0, -g],
        # A ray that starts inside a collider hits it where it starts.
        "ownRay.collider": "Player",
        "ownRay.distance": 0,
        "air.grounded": y0 - top <= GROUND_CHECK,
    }

    # The drop: the first step whose free-fall move would reach the ground.
    y, v, n = y0, 0.0, 0
    while y - half > top:
        v -= g * dt
        y += v * dt
        n += 1
    e["fall.other"] = "Ground"
    e["fall.steps"] = n
    # An edge lying on a longer edge: two contact points; the normal points
    # away from the ground, towards the player.
    e["fall.contacts"] = 2
    e["fall.normal"] = [0, 1]
    e["fall.impactSpeed"] = abs(v)
    e["fall.hasRigidbody"] = False
    e["fall.collider"] = "Ground"

    e["nanForce.velocityChange"] = 0.0

    e["ground.distance"] = Near(rest - top, SETTLED)
    e["ground.fraction"] = Near((rest - top) / GROUND_CHECK, SETTLED)
    e["ground.point"] = [x0, top]
    e["ground.normal"] = [0, 1]
    e["ground.collider"] = "Ground"
    e["ground.hasRigidbody"] = False
    e["rest.height"] = Near(rest, SETTLED)

    vy = JUMP_IMPULSE / mass
    e["jump.velocity"] = [RUN_SPEED, vy]
    heights = [0.0]
    while True:
        vy -= g * dt
        heights.append(heights[-1] + vy * dt)
        if heights[-1] <= heights[-2]:
            break
    apex = len(heights) - 2
    e["apex.rise"] = heights[apex]
    e["apex.height"] = Near(rest + heights[apex], SETTLED)
    e["apex.x"] = x0 + RUN_SPEED * dt * apex
    e["apex.steps"] = apex
    while heights[-1] > 0:
        vy -= g * dt
        heights.append(heights[-1] + vy * dt)
    crossing = len(heights) - 1
    # The contact begins in the step that makes the crossing: the jump's
    # step is the first of them.
    e["land.steps"] = crossing - 1
    e["land.airTime"] = (crossing - 1) * dt
    # No friction (the controller's material): the run goes on.
    e["land.velocityX"] = RUN_SPEED
    e["land.impactSpeed"] = math.hypot(RUN_SPEED, vy)

    k = 0
    while x0 + RUN_SPEED * dt * k + half + REST_GAP <= wall_face:
        k += 1
    e["bump.other"] = "Wall"
    e["bump.steps"] = k - 1
    e["bump.normal"] = [-1, 0]
    e["end.x"] = Near(wall_face - REST_GAP - half, SETTLED)
    e["end.touchingWall"] = True
    e["end.touchingDefault"] = True
    e["end.touchingWater"] = False

    coins = [(o["position"], o["components"][0]["fields"]["m_Radius"]) for name, o in objects.items()
             if name.startswith("Coin")]
    taken = set()
    for step in range(k + 1):
        x = x0 + RUN_SPEED * dt * step
        y = rest + (heights[step] if step < len(heights) else 0.0)
        for i, (c, r) in enumerate(coins):
            dx = max(0.0, abs(c[0] - x) - half)
            dy = max(0.0, abs(c[1] - y) - half)
            if dx * dx + dy * dy < r * r:
                taken.add(i)
    e["end.coins"] = len(taken)
    return e
