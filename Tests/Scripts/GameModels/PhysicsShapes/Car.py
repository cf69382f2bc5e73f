"""A car on four wheel colliders settles where its springs' target puts
it: the targetPosition is the rest position as a fraction t of the
suspension distance D (0 fully extended), so the wheel's centre point rests
R + (1 - t) D above the road whatever the springs' strength."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from Common import component, objects


def expected():
    o = objects()
    wheel = component(o["FrontLeft"], "WheelCollider")
    r, d = wheel["m_Radius"], wheel["m_SuspensionDistance"]
    t = wheel["m_SuspensionSpring"]["targetPosition"]
    road_top = o["Road"]["position"][1] + o["Road"]["scale"][1] / 2
    return {
        "car.wheel.radius": r,
        "car.wheel.suspensionDistance": d,
        "car.wheel.targetPosition": t,
        "car.rest.y": Near(road_top + o["FrontLeft"]["position"][1] + r + (1 - t) * d, 0.005),
        "car.rest.speed": Near(0.0, 0.01),
    }
