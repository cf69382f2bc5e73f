"""Emission from a mesh (Checked/ParticleMeshShape): the mesh "Sail" has a
big triangle and a small one; particles start on it, relative to their
emitter, and fly along the mesh normal at the start speed.

From the corners (vertex placement) a corner is taken in proportion to the
triangle corners that use it, so each triangle gets half; from the surface
(triangle placement) a triangle is taken in proportion to its area and a
point uniformly inside it, whose mean is the triangle's centroid. Shares
and means are of 2000 draws: within five standard deviations.
"""
import json
import math
import os

from Geometry import cross, length, scale, sub

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")
COUNT = 2000  # as the script emits


def description():
    with open(os.path.join(GAME, "ParticleMeshShape.json")) as f:
        return json.load(f)


def share_tolerance(p, n):
    return 5 * math.sqrt(p * (1 - p) / n)


def expected():
    d = description()
    mesh = next(a for a in d["assets"] if a["name"] == "Sail")
    v, t = mesh["vertices"], mesh["triangles"]
    triangles = [[v[t[i]], v[t[i + 1]], v[t[i + 2]]] for i in range(0, len(t), 3)]
    areas = [0.5 * length(cross(sub(b, a), sub(c, a))) for a, b, c in triangles]
    big = max(range(len(areas)), key=lambda i: areas[i])
    area_share = areas[big] / sum(areas)
    corner_share = 1.0 / len(triangles)
    centroid = scale([sum(p[k] for p in triangles[big]) for k in range(3)], 1.0 / 3.0)
    # The spread of one coordinate of a uniform point in the triangle:
    # (sum of squares - sum of pairwise products) / 18 per axis.
    spread = []
    for k in range(3):
        a, b, c = (p[k] for p in triangles[big])
        spread.append(math.sqrt(max((a * a + b * b + c * c - a * b - b * c - c * a) / 18.0, 0.0)))
    n_big = COUNT * area_share
    mean_tolerance = 5 * max(spread) / math.sqrt(n_big) / (1 + max(abs(x) for x in centroid))
    speed = 2.0
    normal = mesh["normals"][0]
    return {
        "corners.shapeType": "Mesh",
        "corners.meshShapeType": "Vertex",
        "corners.particleCount": COUNT,
        "corners.onCorner": COUNT,
        "corners.shareOnBig": Near(corner_share, share_tolerance(corner_share, COUNT)),
        "corners.velocity": tuple(scale(normal, speed)),
        "surface.inside": COUNT,
        "surface.shareOnBig": Near(area_share, share_tolerance(area_share, COUNT)),
        "surface.bigMean": Near(tuple(centroid), mean_tolerance),
        "surface.velocity": tuple(scale(normal, speed)),
    }
