"""Expected values of the GridPuzzle checks, worked out from the puzzle's
rules: a 4 x 3 grid, 1.5 apart, on a board at (10, 0, 5) turned 90 degrees
about y and scaled by 2; a tray at (0, 5, 0). Rotations are quaternions
(x, y, z, w); Euler angles in degrees turn about z, then x, then y."""
import math

COLUMNS, ROWS, SPACING = 4, 3, 1.5
BOARD_POSITION = (10.0, 0.0, 5.0)
BOARD_SCALE = 2.0
TRAY_POSITION = (0.0, 5.0, 0.0)
MARKER_LOCAL = (0.0, 0.5, 0.0)
IDENTITY = (0.0, 0.0, 0.0, 1.0)


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def scale(a, s):
    return tuple(x * s for x in a)


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalized(a):
    return scale(a, 1.0 / math.sqrt(dot(a, a)))


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by + ay * bw + az * bx - ax * bz,
            aw * bz + az * bw + ax * by - ay * bx,
            aw * bw - ax * bx - ay * by - az * bz)


def conj(q):
    return (-q[0], -q[1], -q[2], q[3])


def rotate(q, v):
    p = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), conj(q))
    return p[:3]


def axis_angle(axis, degrees):
    n = normalized(axis)
    h = math.radians(degrees) / 2
    return scale(n, math.sin(h)) + (math.cos(h),)


def euler(x, y, z):
    return qmul(qmul(axis_angle((0, 1, 0), y), axis_angle((1, 0, 0), x)), axis_angle((0, 0, 1), z))


def euler_of(q):
    """The z-x-y angles of a rotation, each in [0, 360)."""
    right, up, forward = rotate(q, (1, 0, 0)), rotate(q, (0, 1, 0)), rotate(q, (0, 0, 1))
    # Columns of the matrix Ry Rx Rz: m12 = -sin x, m02 / m22 give y, m10 / m11 give z.
    x = math.asin(max(-1.0, min(1.0, -forward[1])))
    y = math.atan2(forward[0], forward[2])
    z = math.atan2(right[1], up[1])
    return tuple(math.degrees(a) % 360.0 for a in (x, y, z))


def look_rotation_axes(forward, world_up):
    """Forward and up of the rotation that looks along forward with world_up up."""
    f = normalized(forward)
    if abs(dot(normalized(world_up), f)) > 1 - 1e-6:
        return f, None
    r = normalized(cross(world_up, f))
    return f, cross(f, r)


def from_to(a, b):
    a, b = normalized(a), normalized(b)
    axis = cross(a, b)
    return axis_angle(axis, math.degrees(math.acos(max(-1.0, min(1.0, dot(a, b))))))


BOARD_ROTATION = euler(0, 90, 0)


def board_point(local):
    return add(BOARD_POSITION, rotate(BOARD_ROTATION, scale(local, BOARD_SCALE)))


def board_inverse_point(world):
    return scale(rotate(conj(BOARD_ROTATION), sub(world, BOARD_POSITION)), 1 / BOARD_SCALE)


def tile_local(column, row):
    return (column * SPACING, 0.0, row * SPACING)


def tile_world(column, row):
    return board_point(tile_local(column, row))


def name(column, row):
    return "Tile_%d_%d" % (column, row)


def vec(v, tolerance=None):
    return Near(tuple(v), tolerance) if tolerance else tuple(v)


def build_checks():
    corner_local = tile_local(3, 2)
    # Clones are made at a world pose with no turn and parented keeping it,
    # world scale too: below the board they are turned back and halved, and in
    # the world they stand unturned at scale 1.
    tile_local_rotation = conj(BOARD_ROTATION)
    marker_world = add(tile_world(1, 2), MARKER_LOCAL)
    order = [name(c, r) for r in range(ROWS) for c in range(COLUMNS)]
    return {
        "templateActiveSelf": False,
        "cloneName": "TileTemplate(Clone)",
        "childCount": COLUMNS * ROWS,
        "child5": name(5 % COLUMNS, 5 // COLUMNS),
        "tile21Column": 2,
        "tile32Local": vec(corner_local, 1e-4),
        "tile32World": vec(tile_world(3, 2), 1e-4),
        "tile32LocalRotation": vec(tile_local_rotation, 1e-5),
        "tile32WorldRotation": vec(IDENTITY, 1e-5),
        "markerWorld": vec(marker_world, 1e-4),
        "childrenTiles": COLUMNS * ROWS,
        "columnSum": ROWS * sum(range(COLUMNS)),
        # The template is inactive: searches of the scene leave it out.
        "foundTiles": COLUMNS * ROWS,
        "taggedTiles": COLUMNS * ROWS,
        "tileLayer": 5,
        "tileCompareTag": True,
        "childOrder": ",".join(order),
        "tileDescription": "Tile_1_1 (Tile)",
        "boardDescription": "Board (QueltEngine.GameObject)",
        "cloneIdDiffers": True,
        "sameTileEqual": True,
        "otherTileEqual": False,
        "boardFound": True,
    }


def player_path():
    """The player tile's positions and rotations step by step."""
    steps = {}
    position = tile_world(0, 0)
    rotation = IDENTITY
    # Self: the turn comes after the present rotation, the step along its axes.
    rotation = qmul(rotation, euler(0, 90, 0))
    position = add(position, rotate(rotation, (0, 0, SPACING)))
    steps["playerAfterSelfStep"] = vec(position, 1e-4)
    position = add(position, (0, 0, SPACING))
    steps["playerAfterWorldStep"] = vec(position, 1e-4)
    # Along the board's axes, without its scale.
    position = add(position, rotate(BOARD_ROTATION, (1, 0, 0)))
    steps["playerAfterBoardStep"] = vec(position, 1e-4)
    position = add(position, rotate(rotation, (0, 0, 0.5)))
    position = add(position, (0, 0, -1))
    position = add(position, rotate(BOARD_ROTATION, (0, 0, 1)))
    steps["playerAfterMoreSteps"] = vec(position, 1e-4)

    # World: the turn comes before the present rotation.
    rotation = qmul(axis_angle((0, 1, 1), 30), rotation)
    rotation = qmul(rotation, euler(0, 0, 45))
    steps["playerRotation"] = vec(rotation, 1e-5)
    steps["playerEuler"] = vec(euler_of(rotation), 1e-3)
    steps["playerLocalEuler"] = vec(euler_of(qmul(conj(BOARD_ROTATION), rotation)), 1e-3)
    steps["playerForward"] = vec(rotate(rotation, (0, 0, 1)), 1e-5)
    steps["playerRight"] = vec(rotate(rotation, (1, 0, 0)), 1e-5)
    rotation = qmul(rotation, axis_angle((0, 1, 0), -90))
    steps["playerRotationAfterAxisTurn"] = vec(rotation, 1e-5)
    rotation = qmul(euler(20, 0, 0), rotation)
    steps["playerRotationAfterWorldEuler"] = vec(rotation, 1e-5)
    rotation = qmul(rotation, euler(0, 30, 0))
    steps["playerRotationAfterSelfEuler"] = vec(rotation, 1e-5)
    return steps, position


def turn_and_aim_checks():
    checks = {}
    # The spinner turns a quarter about the board's centre.
    spinner = add(BOARD_POSITION, rotate(axis_angle((0, 1, 0), 90), sub(tile_world(3, 0), BOARD_POSITION)))
    checks["spinnerPosition"] = vec(spinner, 1e-4)
    checks["spinnerRotation"] = vec(axis_angle((0, 1, 0), 90), 1e-5)

    watcher = tile_world(3, 2)
    forward, up = look_rotation_axes(sub(spinner, watcher), (0, 1, 0))
    checks["watcherForward"] = vec(forward, 1e-5)
    checks["watcherUp"] = vec(up, 1e-5)
    forward, up = look_rotation_axes(sub(spinner, watcher), (1, 0, 0))
    checks["watcherForwardRightUp"] = vec(forward, 1e-5)
    checks["watcherUpRightUp"] = vec(up, 1e-5)
    # Straight up with the world's up: the shortest turn of forward onto it.
    checks["watcherForwardUpwards"] = vec(normalized(sub((16, 3, -4), watcher)), 1e-5)

    checks["setterForward"] = vec(normalized((1, 0, 1)), 1e-5)
    checks["setterForwardAfterUp"] = vec(rotate(from_to((0, 1, 0), (0, 0, 1)), (0, 0, 1)), 1e-5)
    checks["setterUpAfterRight"] = vec(rotate(from_to((1, 0, 0), (0, 1, 0)), (0, 1, 0)), 1e-5)
    checks["setterRotation"] = vec(euler(10, 20, 30), 1e-5)
    checks["setterEuler"] = vec((10, 20, 30), 1e-3)
    checks["setterWorldAfterLocalEuler"] = vec(qmul(BOARD_ROTATION, euler(0, 45, 0)), 1e-5)
    checks["setterPose"] = vec(board_inverse_point((1, 2, 3)), 1e-4)
    checks["setterPoseRight"] = vec(rotate(axis_angle((0, 0, 1), 60), (1, 0, 0)), 1e-5)
    return checks


def convert_checks(player):
    return {
        "boardPointToWorld": vec(board_point((1, 0, 0)), 1e-5),
        "playerInBoard": vec(board_inverse_point(player), 1e-5),
        "boardVector": vec(rotate(BOARD_ROTATION, (0, 0, BOARD_SCALE)), 1e-5),
        "boardDirection": vec(rotate(BOARD_ROTATION, (0, 0, 1)), 1e-5),
        "worldDirectionInBoard": vec(rotate(conj(BOARD_ROTATION), (1, 0, 0)), 1e-5),
        "worldVectorInBoard": vec(scale(rotate(conj(BOARD_ROTATION), (4, 0, 0)), 1 / BOARD_SCALE), 1e-5),
        "worldPointInBoard": vec(board_inverse_point((10, 4, 1)), 1e-5),
    }


def rearrange_checks():
    moved_world = add(TRAY_POSITION, tile_local(1, 2))
    children = [name(c, r) for r in range(ROWS) for c in range(COLUMNS)]
    children[0] = "Player"
    children.remove(name(1, 2))
    checks = {
        "movedLocal": vec(tile_local(1, 2), 1e-4),
        "movedWorld": vec(moved_world, 1e-4),
        "movedParent": "Tray",
        "movedUnderBoard": False,
        "movedUnderTray": True,
        "boardChildCountAfterMove": len(children),
        "markerRootIsTray": True,
    }
    children.insert(0, children.pop())
    checks["lastNowFirst"] = 0
    checks["firstChild"] = children[0]
    checks["secondChild"] = children[1]
    children.insert(3, children.pop(1))
    checks["fourthChild"] = children[3]
    children.append(children.pop(0))
    checks["lastChild"] = children[-1]
    return checks, moved_world


def message_checks():
    on_board = COLUMNS * ROWS - 1  # one tile went to the tray
    return {
        "matchedScore": 3 + 2,
        "boardResets": 1,
        "tileResets": on_board,
        "markerResets": on_board,
        "bonusTotal": 4 * on_board,
        "heardUpwards": "Marker:lit,Tile_2_1:lit,Board:lit",
        "heardUpwardsUnderTray": "Marker:tray,Tile_1_2:tray",
        "heardSelf": "Tile_0_1:self",
    }


def query_checks():
    on_board = COLUMNS * ROWS - 1
    return {
        "markerParentBoard": True,
        "markerParentTransforms": 3,
        "tileByName": True,
        "tileByType": True,
        "tileByTypeOnObject": True,
        "inactiveMarkerSkipped": True,
        "inactiveMarkerIncluded": True,
        "markersWithInactive": on_board,
        "markersActiveOnly": on_board - 1,
        "sleeperMarkerActiveSelf": True,
        "sleeperMarkerInHierarchy": False,
        "sleeperParentSkipped": True,
        "sleeperParentIncluded": True,
        "sleeperParentsIncluded": 3,
        "listedTiles": on_board,
        "tileParts": 2,
        "tilePartsGeneric": 2,
        "tileTransformsOnObject": 1,
    }


def copy_checks():
    source_local = tile_local(3, 1)
    source_world = tile_world(3, 1)
    return {
        "probeSparkles": 3,
        "probeGone": True,
        "probeEqualsItself": True,
        "copyName": "Tile_3_1(Clone)",
        "copyColumn": 3,
        # Below a parent, the original's local pose; in world space, its world pose.
        "copyLocal": vec(source_local, 1e-4),
        "copyWorld": vec(add(TRAY_POSITION, source_local), 1e-4),
        "copyUnderTray": True,
        "worldCopyWorld": vec(source_world, 1e-4),
        "worldCopyLocal": vec(sub(source_world, TRAY_POSITION), 1e-4),
        "trayChildren": 3,
        "trayChildrenAfterCopies": 1,
        # Clones of the inactive template: inactive, at the root, unseen by
        # the scene's searches.
        "looseName": "TileTemplate(Clone)",
        "looseActiveSelf": False,
        "looseIsRoot": True,
        "placedPosition": vec((-3, 1, 2), 1e-5),
        "placedRotation": vec(axis_angle((0, 1, 0), 45), 1e-5),
        "placedMarker": vec(add((-3, 1, 2), rotate(axis_angle((0, 1, 0), 45), MARKER_LOCAL)), 1e-5),
        "activeTilesFound": COLUMNS * ROWS,
    }


def bad_input_checks():
    null_original = "ArgumentException: The Object you want to instantiate is null."
    return {
        "instantiateNull": null_original,
        "instantiateNullUnderParent": null_original,
        "instantiateNullAtPose": null_original,
        "getComponentNullType": "ArgumentException: Type cannot be null.",
        "destroyNull": "no exception",
        "sendMessageNull": "ArgumentNullException methodName",
        "broadcastNull": "ArgumentNullException methodName",
        "upwardsNull": "ArgumentNullException methodName",
        "lookAtNull": "ArgumentNullException target",
        "componentsIntoNull": "ArgumentNullException results",
        "wentOnAfterBadInput": True,
    }


def clearing_checks(moved_world):
    alive = COLUMNS * ROWS
    matched = COLUMNS  # row 1, all still on the board
    on_board = COLUMNS * ROWS - 1
    after_clear = alive - matched
    return {
        "matchedCount": matched,
        "tilesSameFrame": alive,
        "middleScoreAfterMatch": 3 + 2 + 3,
        "tilesAfterClear": after_clear,
        "boardChildrenAfterClear": on_board - matched,
        "matchedGone": True,
        "destroyedEqualsItself": True,
        "destroyedUnequalOther": False,
        "destroyedEqualsNull": True,
        "removedFromList": matched,
        "listCount": after_clear,
        "removedFromSet": True,
        "listAllAlive": True,
        # A negative delay is the engine's "now": disabled at once, gone by
        # the next frame.
        "negativeDelayDisabled": False,
        "negativeDelayStillThere": True,
        "negativeDelayGone": True,
        "inactiveClonesGone": True,
        "negativeDelayRemoved": True,
        "finalTiles": after_clear - 1,
        "finalTaggedTiles": after_clear - 2,  # the player wears its own tag
        "finalList": after_clear - 1,
        "trayChildrenAfterDetach": 0,
        "detachedIsRoot": True,
        "detachedWorld": vec(moved_world, 1e-4),
        "reparentedLocal": vec(sub(moved_world, TRAY_POSITION), 1e-4),
        "boardKeepsWorld": vec(board_inverse_point(moved_world), 1e-4),
        # Halved below the board, moved to the tray keeping its local scale.
        "boardKeepsWorldScale": vec((0.5, 0.5, 0.5), 1e-5),
    }


def expected():
    checks = {}
    checks.update(build_checks())
    checks.update({"foundPlayer": "Player", "playerCompareTag": True})
    steps, player = player_path()
    checks.update(steps)
    checks.update(turn_and_aim_checks())
    checks.update(convert_checks(player))
    rearranged, moved_world = rearrange_checks()
    checks.update(rearranged)
    checks.update(message_checks())
    checks.update(query_checks())
    checks.update(copy_checks())
    checks.update(bad_input_checks())
    checks.update(clearing_checks(moved_world))
    return checks
