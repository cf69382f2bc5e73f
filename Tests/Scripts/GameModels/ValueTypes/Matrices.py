"""Expected values of the Matrices checks.

Matrices are lists of rows, worked out in float64: products by the
definition, inverses by exact elimination over fractions, determinants by
cofactor expansion. Rotations come from the Quaternions model (q (v, 0) q*
of each axis gives a column).
"""
import importlib.util
import math
import os
from fractions import Fraction

_spec = importlib.util.spec_from_file_location(
    "quaternion_model_for_matrices", os.path.join(os.path.dirname(os.path.abspath(__file__)), "Quaternions.py"))
quat = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(quat)

ZERO = [[0.0] * 4 for _ in range(4)]
IDENTITY = [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]


def flat(m):
    """Row by row, as the checks write a matrix."""
    return tuple(float(v) for row in m for v in row)


def from_rows(*rows):
    return [list(map(float, row)) for row in rows]


def from_columns(*cols):
    return [[float(cols[c][r]) for c in range(4)] for r in range(4)]


def multiply(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def apply(m, v):
    return tuple(sum(m[r][k] * v[k] for k in range(4)) for r in range(4))


def transpose(m):
    return [[m[c][r] for c in range(4)] for r in range(4)]


def inverse(m):
    """Gauss-Jordan on exact fractions; None when singular."""
    a = [[Fraction(v) for v in row] + [Fraction(int(r == c)) for c in range(4)] for r, row in enumerate(m)]
    for k in range(4):
        pivot = next((i for i in range(k, 4) if a[i][k] != 0), None)
        if pivot is None:
            return None
        a[k], a[pivot] = a[pivot], a[k]
        p = a[k][k]
        a[k] = [v / p for v in a[k]]
        for i in range(4):
            if i != k and a[i][k] != 0:
                f = a[i][k]
                a[i] = [v - f * w for v, w in zip(a[i], a[k])]
    return [[float(v) for v in row[4:]] for row in a]


def inverse_or_zero(m):
    inv = inverse(m)
    return ZERO if inv is None else inv


def determinant(m):
    """Cofactor expansion along the first row."""
    if len(m) == 1:
        return m[0][0]
    return sum((-1) ** c * m[0][c] * determinant([row[:c] + row[c + 1:] for row in m[1:]]) for c in range(len(m)))


def near_identity(m):
    return all(abs(m[r][c] - IDENTITY[r][c]) <= 1e-5 for r in range(4) for c in range(4))


def rotation(q):
    cols = quat.columns(q)
    return from_columns(*(tuple(c) + (0.0,) for c in cols), (0.0, 0.0, 0.0, 1.0))


def translation(t):
    m = [row[:] for row in IDENTITY]
    for r in range(3):
        m[r][3] = float(t[r])
    return m


def scaling(s):
    m = [row[:] for row in IDENTITY]
    for r in range(3):
        m[r][r] = float(s[r])
    return m


def trs(t, q, s):
    """Scale first, then rotate, then move."""
    return multiply(translation(t), multiply(rotation(q), scaling(s)))


def ortho(left, right, bottom, top, near, far):
    """The box [left, right] x [bottom, top] x [-near, -far] onto the cube [-1, 1]^3."""
    m = [row[:] for row in ZERO]
    m[0][0], m[0][3] = 2 / (right - left), -(right + left) / (right - left)
    m[1][1], m[1][3] = 2 / (top - bottom), -(top + bottom) / (top - bottom)
    m[2][2], m[2][3] = -2 / (far - near), -(far + near) / (far - near)
    m[3][3] = 1.0
    return m


def perspective(fov, aspect, near, far):
    """Depth -near onto -1 and -far onto 1 after the divide by w = -z."""
    f = 1 / math.tan(math.radians(fov) / 2)
    m = [row[:] for row in ZERO]
    m[0][0], m[1][1] = f / aspect, f
    m[2][2], m[2][3] = (near + far) / (near - far), 2 * near * far / (near - far)
    m[3][2] = -1.0
    return m


def point(m, p):
    x, y, z, w = apply(m, tuple(p) + (1.0,))
    return (x / w, y / w, z / w)


def point_affine(m, p):
    return apply(m, tuple(p) + (1.0,))[:3]


def direction(m, v):
    return apply(m, tuple(v) + (0.0,))[:3]


def look_at(eye, target, up):
    """Columns: the right, up and forward of an eye looking at the target, then the eye."""
    forward = quat.add(target, quat.scale(eye, -1))
    z = quat.unit(forward) if quat.length(forward) > 1e-5 else (0.0, 0.0, 1.0)
    x = quat.unit(quat.cross(up, z))
    y = quat.cross(z, x)
    return from_columns(x + (0.0,), y + (0.0,), z + (0.0,), tuple(eye) + (1.0,))


def text(m, digits):
    return "".join(" ".join("%.*f" % (digits, v) for v in row) + "|" for row in m)


def expected():
    position = (1.0, 2.0, 3.0)
    yaw90 = quat.euler(0, 90, 0)
    tilted = quat.euler(30, 45, 60)
    local_to_world = trs(position, yaw90, (2, 2, 2))
    placed = trs((-4, 0.5, 7), tilted, (1, 2, 3))
    projection = perspective(60, 16 / 9, 0.3, 1000)
    box = ortho(-8, 8, -4.5, 4.5, 0.3, 1000)
    flattened = scaling((1, 0, 1))
    general = from_rows((2, -1, 0, 3), (1, 4, 2, -2), (0, 3, 5, 1), (1, 0, -1, 2))
    repeated = from_rows(general[0], general[1], general[0], general[3])
    nearly = [row[:] for row in IDENTITY]
    nearly[0][1] = 1e-6
    not_nearly = [row[:] for row in IDENTITY]
    not_nearly[0][1] = 1e-4
    edited = translation((5, 6, 7))
    edited_row = [row[:] for row in edited]
    edited_row[3] = [0.0, 0.0, -1.0, 0.0]
    edited_index = [row[:] for row in edited_row]
    edited_index[2][0] = 9.0
    edited_index[3][1] = -3.0  # flat index 7: row 3 of column 1
    shown = translation((1.5, -2, 0.123456))
    shown[0][1] = 0.000004
    invalid = "IndexOutOfRangeException: Invalid Matrix4x4 index: %d"
    return {
        # Building matrices.
        "m.identity": flat(IDENTITY),
        "m.zero": flat(ZERO),
        "m.trs": flat(placed),
        "m.scale": flat(scaling((2, 3, 4))),
        "m.translate": flat(translation(position)),
        "m.rotate": flat(rotation(tilted)),
        "m.rotate.turnsLikeQuaternion": quat.rotate(tilted, (1, -2, 0.5)),
        "m.trs.asProduct": flat(placed),
        "m.setTRS": flat(trs((0, 1, 0), quat.angle_axis(30, quat.Z), (1, 1, 1))),
        "m.ortho": flat(box),
        "m.perspective": flat(projection),

        # Moving points and directions: yaw 90 takes x to -z and z to x.
        "m.multiplyPoint": (1.0, 2.0, 1.0),
        "m.multiplyPoint3x4": point_affine(placed, (0.5, -1, 2)),
        "m.multiplyVector": (2.0, 0.0, 0.0),
        "m.multiplyVector.noTranslation": (0.0, 1.0, 0.0),
        "m.worldToLocal": (1.0, 0.0, 0.0),
        "m.multiplyPoint.projected": point(projection, (1, 2, -10)),
        "m.multiplyPoint3x4.noDivide": point_affine(projection, (1, 2, -10)),
        # Half way across, at the bottom, half way in depth: (0.5, -1, 0).
        "m.ortho.point": (0.5, -1.0, 0.0),
        "m.times.vector4": apply(general, (1, 2, 3, 1)),
        "m.times.direction": apply(general, (1, 2, 3, 0)),
        "m.times": flat(multiply(general, placed)),
        "m.times.order": (2.0, 2.0, 3.0),

        # Inverting.
        "m.inverse": flat(inverse(placed)),
        "m.inverse.general": flat(inverse(general)),
        "m.inverse.projection": flat(inverse(projection)),
        "m.inverse.undoes": True,
        "m.inverse.singular": flat(inverse_or_zero(flattened)),
        "m.invert.singular": inverse(flattened) is not None,
        "m.invert.singular.result": flat(ZERO),
        "m.invert": inverse(local_to_world) is not None,
        "m.invert.result": flat(inverse(local_to_world)),
        "m.inverse.zero": flat(inverse_or_zero(ZERO)),
        "m.inverse.equalRows": flat(inverse_or_zero(repeated)),
        "m.determinant.equalRows": determinant(repeated),
        "m.transpose": flat(transpose(general)),
        "m.transpose.static": flat(transpose(placed)),
        "m.transpose.rotationIsInverse": near_identity(multiply(transpose(rotation(tilted)), rotation(tilted))),
        "m.determinant.trs": 24.0,
        "m.determinant.mirrored": -1.0,
        "m.determinant.general": determinant(general),
        "m.determinant.singular": determinant(flattened),
        "m.isIdentity": True,
        "m.isIdentity.trs": near_identity(local_to_world),
        "m.isIdentity.nearly": near_identity(nearly),
        "m.isIdentity.notNearly": near_identity(not_nearly),
        "m.isIdentity.roundTrip": True,

        # Aiming.
        "m.lookAt": flat(look_at((0, 0, 0), (1, 0, 1), quat.Y)),
        "m.lookAt.placed": flat(look_at(position, (4, 6, 3), quat.Y)),
        "m.lookAt.ahead": quat.add(position, quat.unit((1, 2, 2))),
        "m.lookAt.samePoint": flat(translation(position)),

        # Rows, columns and elements.
        "m.getColumn": position + (1.0,),
        "m.getRow": tuple(placed[1]),
        "m.setColumn": flat(edited),
        "m.setRow": flat(edited_row),
        "m.index.rowColumn": 0.5,
        "m.index.flat": 0.5,
        "m.index.flatRunsDownColumns": general[0][1],
        "m.index.set": flat(edited_index),
        "m.index.flat.outOfRange": invalid % 16,
        "m.index.flat.negative": invalid % -1,
        "m.index.row.outOfRange": invalid % 4,
        "m.index.column.outOfRange": invalid % 16,
        "m.index.row.negative": invalid % 7,
        "m.getColumn.outOfRange": invalid % 16,

        # Comparing: == is exact for matrices.
        "m.equal": True,
        "m.equal.nudged": False,
        "m.notEqual.nudged": True,
        "m.equals": True,
        "m.equals.nudged": False,
        "m.hash.same": True,

        # Text.
        "m.toString": text(shown, 5),
        "m.toString.format": text(shown, 1),
    }
