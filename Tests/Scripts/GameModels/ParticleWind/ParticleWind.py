"""The leaves in the wind (Checked/ParticleWind): a directional zone pushes
each particle along the zone's forward axis with its main strength times
the system's external-forces multiplier, a constant force per unit mass.

The zone is turned 90 degrees about Y, so its forward axis is +X. Each
particle step of h adds F h to the velocity and then moves the particle
by its velocity times h, so after n steps (t = n h) the velocity is F t and
the drift F h^2 n (n + 1) / 2 = F t^2 / 2 + F h t / 2: the free fall
distance plus half a step's worth of speed. A system without the module
is not pushed.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")

STEP = 1.0 / 50.0
STEPS = 50
MULTIPLIER = 0.5  # as the script sets it


def description():
    with open(os.path.join(GAME, "ParticleWind.json")) as f:
        return {o["name"]: o for o in json.load(f)["scenes"][0]["objects"]}


def forward(euler_degrees):
    # Yaw about Y turns +Z towards +X.
    yaw = math.radians(euler_degrees[1])
    return (math.sin(yaw), 0.0, math.cos(yaw))


def pushed(force, steps, h):
    v = x = 0.0
    for _ in range(steps):
        v += force * h
        x += v * h
    return v, x


def expected():
    objects = description()
    wind = objects["Wind"]
    zone = wind["components"][0]["fields"]
    leaves = objects["Leaves"]["components"][0]["fields"]
    axis = forward(wind["euler"])
    force = zone["m_WindMain"] * MULTIPLIER
    v, x = pushed(force, STEPS, STEP)
    t = STEPS * STEP
    # The stepped sum and the closed form agree.
    assert abs(x - (force * t * t / 2 + force * STEP * t / 2)) < 1e-12
    return {
        "wind.windMain": zone["m_WindMain"],
        "wind.mode": "Directional",
        "wind.forward": axis,
        "leaves.externalForces.enabled": True,
        "leaves.described.multiplier": leaves["ExternalForcesModule"]["multiplier"],
        "leaves.multiplier": MULTIPLIER,
        "calm.externalForces.enabled": False,
        "leaves.start": tuple(objects["Leaves"]["position"]),
        "frame.deltaTime": STEP,
        "leaves.particleCount": 1,
        "leaves.drift": tuple(a * x for a in axis),
        "leaves.velocity": tuple(a * v for a in axis),
        "calm.drift": (0.0, 0.0, 0.0),
        "calm.velocity": (0.0, 0.0, 0.0),
    }
