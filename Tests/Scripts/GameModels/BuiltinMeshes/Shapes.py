"""The built-in meshes' shapes, counted from what each is: a cube of six
faces of four vertices; a quad; a sphere of diameter 1 and a capsule 2 high
made of 16 rings by 24 segments, each ring's seam vertex doubled and each
pole a ring of its own ((16 + 1) x (24 + 1) vertices, two triangles a cell
but one in the two pole rows); a cylinder 2 high of a side of 2 rings of 25
and two caps of a centre and 25; a 10 x 10 plane of unit cells; the light
volumes: an icosahedron, the same split twice into a sphere, and a pyramid
of six separate triangles. The older names are the same shapes as the
"New-" ones."""

import math

RINGS, SEGMENTS = 16, 24


def light_sphere_size(splits):
    """An icosahedron on the unit sphere, split, its new vertices pushed out
    to the sphere, then scaled so that its nearest face plane lies at 1:
    the size of its box."""
    t = (1 + math.sqrt(5)) / 2
    points = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
              (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    unit = lambda p: tuple(c / math.sqrt(sum(x * x for x in p)) for c in p)
    points = [unit(p) for p in points]
    # The faces: every three vertices whose edges are all the shortest.
    edge = min(math.dist(a, b) for i, a in enumerate(points) for b in points[i + 1:])
    near = lambda a, b: abs(math.dist(points[a], points[b]) - edge) < 1e-9
    faces = [(a, b, c) for a in range(12) for b in range(a + 1, 12) for c in range(b + 1, 12)
             if near(a, b) and near(b, c) and near(a, c)]
    for _ in range(splits):
        middles = {}

        def middle(a, b):
            key = (min(a, b), max(a, b))
            if key not in middles:
                points.append(unit(tuple((x + y) / 2 for x, y in zip(points[a], points[b]))))
                middles[key] = len(points) - 1
            return middles[key]
        faces = [f for a, b, c in faces
                 for f in ((a, middle(a, b), middle(c, a)), (b, middle(b, c), middle(a, b)),
                           (c, middle(c, a), middle(b, c)), (middle(a, b), middle(b, c), middle(c, a)))]

    def plane_distance(face):
        a, b, c = (points[i] for i in face)
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        return abs(sum(x * y for x, y in zip(unit(n), a)))
    nearest = min(plane_distance(f) for f in faces)
    # Near: CompareChecks gives it to every model.
    return Near([(max(p[i] for p in points) - min(p[i] for p in points)) / nearest for i in range(3)], 1e-4)


def round_mesh(size):
    vertices = (RINGS + 1) * (SEGMENTS + 1)
    triangles = 2 * RINGS * SEGMENTS - 2 * SEGMENTS
    return vertices, triangles, size


def shapes():
    sphere = round_mesh([1, 1, 1])
    capsule = round_mesh([1, 2, 1])
    cylinder = (2 * (SEGMENTS + 1) + 2 * (1 + SEGMENTS + 1), 2 * SEGMENTS + 2 * SEGMENTS, [1, 2, 1])
    plane = (11 * 11, 2 * 10 * 10, [10, 0, 10])
    # Each split turns a triangle into four and adds a vertex an edge.
    faces, edges, vertices = 20, 30, 12
    for _ in range(2):
        vertices, faces, edges = vertices + edges, 4 * faces, 2 * edges + 3 * faces
    return {
        "Cube.fbx": (24, 12, [1, 1, 1]),
        "Quad.fbx": (4, 2, [1, 1, 0]),
        "Sphere.fbx": sphere, "New-Sphere.fbx": sphere,
        "Capsule.fbx": capsule, "New-Capsule.fbx": capsule,
        "Cylinder.fbx": cylinder, "New-Cylinder.fbx": cylinder,
        "Plane.fbx": plane, "New-Plane.fbx": plane,
        "icosahedron.fbx": (12, 20, light_sphere_size(0)),
        "icosphere.fbx": (vertices, faces, light_sphere_size(2)),
        "pyramid.fbx": (18, 6, [2, 2, 1]),
    }


def expected():
    checks = {}
    for name, (vertices, triangles, size) in shapes().items():
        checks["mesh." + name + ".vertices"] = vertices
        checks["mesh." + name + ".triangles"] = triangles
        checks["mesh." + name + ".size"] = size
    checks["filter.mesh"] = "Sphere.fbx"
    checks["filter.vertices"] = shapes()["Sphere.fbx"][0]
    return checks
