"""The route table (Checked/NavigationRoutes): the shortest way between each
pair of points on its floor, worked out from the description.

Each floor is a described rectangle; every blocked box grows by the agent
radius, and so does the carving crate's footprint (its centre plus its half
extents, then the radius). The shortest way from A to B is a polyline
through corners of the grown boxes; it is found here by Dijkstra's search
over the graph of A, B and the free corners, joined where the segment
between two of them enters no grown box. Paths on the baked mesh must come
within 2% of it, both ways, whichever side a tie takes; each ends at its
goal.
"""
import heapq
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")
TOLERANCE = 0.02
# Float rounding may bring a path that hugs the corners a hair under the
# exact length; any more would cut through a box.
ROUNDING = 0.0005

# The script's table.
ROUTES = [
    ("open.diagonal", (1.0, 1.0), (11.0, 9.0)),
    ("open.shallow", (0.5, 2.0), (11.5, 3.2)),
    ("wall.roundTheEnd", (22.0, 2.0), (30.0, 2.0)),
    ("wall.cornerToCorner", (22.0, 1.0), (30.0, 9.0)),
    ("walls.zigzag", (41.0, 1.0), (51.0, 9.0)),
    ("walls.alongTheBottom", (42.0, 9.0), (50.0, 1.0)),
    ("crate.tie", (62.0, 5.0), (70.0, 5.0)),
    ("crate.diagonalTie", (63.0, 2.0), (69.0, 8.0)),
    ("crate.offCentre", (62.0, 4.0), (70.0, 7.5)),
]


def description():
    with open(os.path.join(GAME, "NavigationRoutes.json")) as f:
        return json.load(f)


def grown_boxes(scene):
    navmesh = scene["settings"]["navmesh"]
    r = navmesh["agentRadius"]
    boxes = [(b["min"][0] - r, b["min"][1] - r, b["max"][0] + r, b["max"][1] + r) for b in navmesh["blocked"]]
    for o in scene["objects"]:
        for c in o.get("components", []):
            if c["class"] == "NavMeshObstacle" and c["fields"].get("m_Carve"):
                x, z = o["position"][0], o["position"][2]
                ex, ez = c["fields"]["m_Extents"][0], c["fields"]["m_Extents"][2]
                boxes.append((x - ex - r, z - ez - r, x + ex + r, z + ez + r))
    return boxes


def inside(box, p):
    e = 1e-9
    return box[0] + e < p[0] < box[2] - e and box[1] + e < p[1] < box[3] - e


def crosses(box, a, b):
    # Whether the segment runs through the box's interior (Liang-Barsky);
    # touching a side or a corner does not count.
    t0, t1 = 0.0, 1.0
    dx, dz = b[0] - a[0], b[1] - a[1]
    for p, q in ((-dx, a[0] - box[0]), (dx, box[2] - a[0]), (-dz, a[1] - box[1]), (dz, box[3] - a[1])):
        if abs(p) < 1e-12:
            if q <= 1e-9:
                return False
            continue
        t = q / p
        if p < 0:
            t0 = max(t0, t)
        else:
            t1 = min(t1, t)
    return (t1 - t0) * math.hypot(dx, dz) > 1e-6


def floor_of(walkable, p):
    return next(w for w in walkable if w["min"][0] <= p[0] <= w["max"][0] and w["min"][1] <= p[1] <= w["max"][1])


def shortest(a, b, boxes, floor):
    lo, hi = floor["min"], floor["max"]
    points = [a, b]
    for box in boxes:
        for corner in ((box[0], box[1]), (box[0], box[3]), (box[2], box[1]), (box[2], box[3])):
            on_floor = lo[0] <= corner[0] <= hi[0] and lo[1] <= corner[1] <= hi[1]
            if on_floor and not any(inside(o, corner) for o in boxes):
                points.append(corner)
    best = {0: 0.0}
    queue = [(0.0, 0)]
    while queue:
        d, i = heapq.heappop(queue)
        if i == 1:
            return d
        if d > best[i]:
            continue
        for j, p in enumerate(points):
            if j != i and not any(crosses(box, points[i], p) for box in boxes):
                nd = d + math.dist(points[i], p)
                if nd < best.get(j, math.inf):
                    best[j] = nd
                    heapq.heappush(queue, (nd, j))
    return math.inf


def within(length):
    # From a hair under the shortest to 2% over it. The comparison scales a
    # tolerance by 1 + |value|.
    lo, hi = length * (1 - ROUNDING), length * (1 + TOLERANCE)
    middle = (lo + hi) / 2
    return Near(middle, (hi - middle) / (1 + middle))


def expected():
    scene = description()["scenes"][0]
    walkable = scene["settings"]["navmesh"]["walkable"]
    boxes = grown_boxes(scene)
    checks = {"crate.carved": True}
    for name, a, b in ROUTES:
        for way, (start, goal) in (("there", (a, b)), ("back", (b, a))):
            floor = floor_of(walkable, start)
            length = shortest(start, goal, boxes, floor)
            end = (goal[0], floor["height"], goal[1])
            at = "%s.%s" % (name, way)
            checks[at + ".found"] = True
            checks[at + ".CalculatePath"] = within(length)
            checks[at + ".end"] = Near(end, 1e-5)
            checks[at + ".agent.path"] = within(length)
            checks[at + ".agent.end"] = Near(end, 1e-5)
    return checks
