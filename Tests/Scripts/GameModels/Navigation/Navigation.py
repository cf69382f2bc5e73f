"""The courier (Checked/Navigation): its queries and its route worked out
from the described nav mesh.

The walkable floor is the described rectangle less the agent's radius at
its rim; each blocked box grows by the radius. The route is the shortest
way on the floor: a polyline from the start through corners of the grown
boxes to the goal (found here on the graph of the points that see each
other). Sampling finds the nearest walkable point, a ray the first edge it
meets. The agent accelerates at its acceleration up to its speed: in the
frame its path comes it has moved a * dt * dt. Its remaining distance is
the length of what is left of its path; halted, it brakes and keeps its
place and its path; ResetPath also lifts the halt.
"""
import heapq
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")
DT = 1.0 / 30.0

# The script's points.
DROP_OFF = (8.0, 0.0, 4.5)
DEPOT = (1.0, 0.0, 9.0)
FAR_AWAY = (30.0, 0.0, 30.0)
IN_BOX = (4.5, 0.0, 5.0)


def description():
    with open(os.path.join(GAME, "Navigation.json")) as f:
        return json.load(f)


class Floor:
    def __init__(self, navmesh):
        r = navmesh["agentRadius"]
        w = navmesh["walkable"][0]
        self.height = w["height"]
        self.lo = (w["min"][0] + r, w["min"][1] + r)
        self.hi = (w["max"][0] - r, w["max"][1] - r)
        self.boxes = [((b["min"][0] - r, b["min"][1] - r), (b["max"][0] + r, b["max"][1] + r))
                      for b in navmesh["blocked"]]

    def walkable(self, x, z):
        if not (self.lo[0] <= x <= self.hi[0] and self.lo[1] <= z <= self.hi[1]):
            return False
        return not any(b[0][0] < x < b[1][0] and b[0][1] < z < b[1][1] for b in self.boxes)

    def clear(self, a, b):
        # A segment is clear unless some part of it lies inside a box.
        for (x0, z0), (x1, z1) in self.boxes:
            t0, t1 = 0.0, 1.0
            dx, dz = b[0] - a[0], b[1] - a[1]
            inside = True
            for p, q in ((-dx, a[0] - x0), (dx, x1 - a[0]), (-dz, a[1] - z0), (dz, z1 - a[1])):
                if abs(p) < 1e-12:
                    if q <= 1e-9:
                        inside = False
                        break
                    continue
                t = q / p
                if p < 0:
                    t0 = max(t0, t)
                else:
                    t1 = min(t1, t)
            if inside and t1 - t0 > 1e-9:
                return False
        return True

    def route(self, start, goal):
        points = [start, goal] + [(x, z) for (x0, z0), (x1, z1) in self.boxes
                                  for x in (x0, x1) for z in (z0, z1) if self.walkable(x, z)]
        best = {0: 0.0}
        back = {}
        queue = [(0.0, 0)]
        while queue:
            d, i = heapq.heappop(queue)
            if i == 1:
                break
            if d > best[i]:
                continue
            for j, p in enumerate(points):
                if j != i and self.clear(points[i], p):
                    nd = d + math.dist(points[i], p)
                    if nd < best.get(j, math.inf):
                        best[j], back[j] = nd, i
                        heapq.heappush(queue, (nd, j))
        path = [1]
        while path[-1] != 0:
            path.append(back[path[-1]])
        return [points[i] for i in reversed(path)], best[1]

    def nearest(self, x, z):
        # From inside a box: straight out through its nearest side.
        for (x0, z0), (x1, z1) in self.boxes:
            if x0 < x < x1 and z0 < z < z1:
                sides = [(x - x0, (x0, z)), (x1 - x, (x1, z)), (z - z0, (x, z0)), (z1 - z, (x, z1))]
                return min(sides)[1]
        return (min(max(x, self.lo[0]), self.hi[0]), min(max(z, self.lo[1]), self.hi[1]))

    def ray(self, a, b):
        # The first box side the ray meets, as the fraction along it.
        first = None
        for (x0, z0), (x1, z1) in self.boxes:
            for t in ((x0 - a[0]) / (b[0] - a[0]) if b[0] != a[0] else None,
                      (z0 - a[1]) / (b[1] - a[1]) if b[1] != a[1] else None):
                if t is None or not 0.0 <= t <= 1.0:
                    continue
                x, z = a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])
                if x0 <= x <= x1 and z0 <= z <= z1 and (first is None or t < first):
                    first = t
        return first

    def at(self, p):
        return (p[0], self.height, p[1])


def expected():
    desc = description()
    scene = desc["scenes"][0]
    floor = Floor(scene["settings"]["navmesh"])
    courier = next(o for o in scene["objects"] if o["name"] == "Courier")
    agent = next(c for c in courier["components"] if c["class"] == "NavMeshAgent")["fields"]
    start = (courier["position"][0], courier["position"][2])
    goal = (DROP_OFF[0], DROP_OFF[2])
    corners, length = floor.route(start, goal)

    checks = {
        "agent.isOnNavMesh": floor.walkable(*start),
        "agent.speed": agent["m_Speed"],
        "agent.acceleration": agent["m_Acceleration"],
        "agent.angularSpeed": agent["m_AngularSpeed"],
        "agent.stoppingDistance": agent["m_StoppingDistance"],
        "agent.isStopped": False,
    }

    sample = floor.nearest(IN_BOX[0], IN_BOX[2])
    checks["sample.inBox"] = True
    checks["sample.inBox.position"] = floor.at(sample)
    checks["sample.inBox.distance"] = math.dist(sample, (IN_BOX[0], IN_BOX[2]))
    far = floor.nearest(FAR_AWAY[0], FAR_AWAY[2])
    checks["sample.far"] = math.dist(far, (FAR_AWAY[0], FAR_AWAY[2])) <= 1.0

    t = floor.ray(start, goal)
    hit = (start[0] + t * (goal[0] - start[0]), start[1] + t * (goal[1] - start[1]))
    checks["raycast.box"] = True
    checks["raycast.box.position"] = floor.at(hit)
    checks["raycast.box.distance"] = math.dist(start, hit)
    checks["raycast.clear"] = floor.ray((1.0, 1.0), (9.0, 1.0)) is not None

    for at in ("CalculatePath", "agent.CalculatePath"):
        checks[at] = True
        checks[at + ".corners"] = len(corners)
        for i, c in enumerate(corners):
            checks["%s.corner%d" % (at, i)] = floor.at(c)
    checks["CalculatePath.status"] = "PathComplete"
    checks["CalculatePath.length"] = length
    checks["CalculatePath.null"] = "ArgumentNullException path"

    checks["offMesh.SetDestination"] = floor.walkable(FAR_AWAY[0], FAR_AWAY[2])
    checks["offMesh.hasPath"] = False
    checks["SetDestination"] = True
    checks["SetDestination.pathPending"] = True
    checks["destination"] = DROP_OFF

    speed, acceleration = agent["m_Speed"], agent["m_Acceleration"]
    checks["path.hasPath"] = True
    checks["path.corners"] = len(corners)
    checks["path.setOff"] = Near(min(acceleration * DT, speed) * DT, 1e-4)
    for i, c in enumerate(corners[1:], 1):
        checks["path.corner%d" % i] = floor.at(c)
    checks["path.remainingDistance.alongPath"] = 0.0
    # A second on, cruising along the first leg (within the steering's
    # fraction of a percent).
    checks["walking.speed"] = Near(speed, 0.005)
    checks["walking.remainingDistance.alongPath"] = 0.0

    checks["halt.isStopped"] = True
    checks["halt.speed"] = 0.0
    checks["halt.moved"] = 0.0
    checks["halt.remainingDistance.kept"] = 0.0
    checks["halt.hasPath"] = True
    checks["resume.isStopped"] = False
    checks["arrival.position"] = Near(DROP_OFF, 0.01)
    checks["arrival.remainingDistance"] = Near(0.0, 0.01)
    checks["warp"] = floor.walkable(DEPOT[0], DEPOT[2])
    checks["warp.position"] = DEPOT
    checks["reset.isStopped"] = False
    checks["reset.hasPath"] = False
    return checks
