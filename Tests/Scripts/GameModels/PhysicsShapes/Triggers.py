"""Trigger steps by geometry. Each fixed step integrates v += g dt, then
x += v dt, and the kit finds overlaps where a step starts, from the poses
the previous steps left: the message of fixed step n comes after that
step's FixedUpdate, whose counter reads n.

The player (a capsule of half height 1 with a trigger box of half size 0.2
a metre below its centre) falls from y = 3: its feet overlap the floor
(top y = 0) from the first step that starts with y - 1 - 0.2 < 0. It rests
with the capsule's bottom on the floor (y = 1) and is lifted clear in the
FixedUpdate of step 100, before that step's simulation: the exit comes in
step 100. The comet (radius 0.25, no gravity, 5 m/s down from y = 4)
crosses the unit gate at y = 0: inside while |y| < 0.75."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from Common import component, game, objects

G = 9.81
# The kit leaves a resting body within a millimetre of its support.
SETTLED = 1e-3


def first_step(start, velocity, accel, dt, inside, after=0):
    y, v = start, velocity
    for n in range(1, 10000):
        # Step n starts at the pose n - 1 steps left.
        if n > after and inside(y):
            return n
        v += accel * dt
        y += v * dt
    return None


def expected():
    o = objects()
    dt = game()["settings"]["time"]["Fixed Timestep"]
    e = {}
    floor_top = o["Floor"]["position"][1] + o["Floor"]["scale"][1] / 2
    player = o["Player"]
    capsule = component(player, "CapsuleCollider")
    feet = o["Feet"]
    feet_half = component(feet, "BoxCollider")["m_Size"][1] / 2
    feet_bottom = feet["position"][1] - feet_half
    enter = first_step(player["position"][1], 0.0, -G, dt, lambda y: y + feet_bottom < floor_top)
    e["feet.enter.step"] = enter
    e["feet.enter.other"] = "Floor"
    e["player.heard.enter"] = "Floor"
    e["player.rest.y"] = Near(floor_top + capsule["m_Height"] / 2, SETTLED)
    e["player.rest.speed"] = Near(0.0, 0.01)
    e["feet.exit.step"] = 100  # PlayerProbe.liftStep
    e["feet.exit.other"] = "Floor"

    gate = o["Gate"]
    comet = o["Comet"]
    reach = 0.5 + component(comet, "SphereCollider")["m_Radius"]
    inside = lambda y: abs(y - gate["position"][1]) < reach
    enter = first_step(comet["position"][1], -5.0, 0.0, dt, inside)
    e["comet.enter.step"] = enter
    e["comet.enter.gate"] = "Gate"
    e["comet.exit.step"] = first_step(comet["position"][1], -5.0, 0.0, dt, lambda y: not inside(y), enter)
    return e
