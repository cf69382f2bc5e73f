"""The inertia of solid shapes by their textbook tensors: a ball
2/5 m r^2; a box m (b^2 + c^2) / 12 about each axis; a capsule as a
cylinder with a half ball at each end (a half ball's 2/5 M r^2 about its
flat face, moved by the parallel-axis rule to its place); a compound by the
volume-weighted centre and the parallel-axis sum of its parts, whose axes
here are the body's (so its rotation is none)."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from Common import component, objects

TOL = 1e-5


def ball(m, r):
    return [2 / 5 * m * r * r] * 3


def box(m, size):
    x, y, z = size
    return [m * (y * y + z * z) / 12, m * (x * x + z * z) / 12, m * (x * x + y * y) / 12]


def capsule_y(m, r, height):
    h = (height - 2 * r) / 2  # half the cylinder
    vc, vb = math.pi * r * r * 2 * h, 4 / 3 * math.pi * r ** 3
    mc, mb = m * vc / (vc + vb), m * vb / (vc + vb)
    axial = mc * r * r / 2 + mb * 2 / 5 * r * r
    half_centre = 3 * r / 8
    half_own = 2 / 5 * r * r - half_centre ** 2  # about its own centre, per unit mass
    across = mc * (r * r / 4 + (2 * h) ** 2 / 12) + mb * (half_own + (h + half_centre) ** 2)
    return [across, axial, across]


def diagonal(i):
    return [(i[0], 0, 0), (0, i[1], 0), (0, 0, i[2])]


def body(name, moments, centre, mass):
    e = {name + ".mass": mass, name + ".inertiaTensor": Near(moments, TOL),
         name + ".centerOfMass": Near(centre, TOL)}
    for row, values in enumerate(diagonal(moments)):
        e["%s.tensor.row%d" % (name, row)] = Near(list(values), TOL)
    return e


def expected():
    o = objects()
    e = {}
    m = component(o["Ball"], "Rigidbody")["m_Mass"]
    e.update(body("Ball", ball(m, 0.5), [0, 0, 0], m))

    m = component(o["Pill"], "Rigidbody")["m_Mass"]
    pill = component(o["Pill"], "CapsuleCollider")
    e.update(body("Pill", capsule_y(m, pill["m_Radius"], pill["m_Height"]), [0, 0, 0], m))

    m = component(o["Crate"], "Rigidbody")["m_Mass"]
    e.update(body("Crate", box(m, component(o["Crate"], "BoxCollider")["m_Size"]), [0, 0, 0], m))

    # A unit box at the lamp's origin and a ball of radius 0.5 above it.
    m = component(o["Lamp"], "Rigidbody")["m_Mass"]
    up = o["Bulb"]["position"][1]
    v_box, v_ball = 1.0, 4 / 3 * math.pi * 0.5 ** 3
    m_box, m_ball = m * v_box / (v_box + v_ball), m * v_ball / (v_box + v_ball)
    c = m_ball * up / (m_box + m_ball)
    box_i, ball_i = box(m_box, [1, 1, 1]), ball(m_ball, 0.5)
    moments = [box_i[0] + m_box * c * c + ball_i[0] + m_ball * (up - c) ** 2,
               box_i[1] + ball_i[1],
               box_i[2] + m_box * c * c + ball_i[2] + m_ball * (up - c) ** 2]
    e.update(body("Lamp", moments, [0, c, 0], m))
    return e
