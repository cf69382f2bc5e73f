"""The TreeWind game: what the grove's description says its script sees.
The preview mesh of a billboard with N outline points and M indices is two-
sided: 2N vertices, the front ones at ((u - 0.5) * width, v * height +
bottom, 0), the back ones the same facing -z, and 2M indices, the back
triangles reversed and raised by N. The realtime GI manager keeps the
synchronous mode it is given and refuses a null renderer's material update;
a wind zone keeps a NaN it is given. A tree has wind when its
description names a wind asset; its data is always null in a game, and a
destroyed tree's calls raise the null reference exception."""
import json
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "TreeWind.json")


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    assets = {a["name"]: a for a in game["assets"]}
    objects = game["scenes"][0]["objects"]
    keeper = next(o for o in objects if o["name"] == "Grove Keeper")["components"][0]["fields"]
    billboard = assets[keeper["billboard"]["asset"]]["fields"]
    outline = [(v["x"], v["y"]) for v in billboard["vertices"]]
    indices = billboard["indices"]
    n, m = len(outline), len(indices)
    width, height, bottom = billboard["width"], billboard["height"], billboard["bottom"]
    u, v = outline[4]
    first = indices[0:3]
    zones = [c["fields"] for o in objects for c in o["components"] if c["class"] == "WindZone"]
    breeze = next(o for o in objects if o["name"] == "Breeze")["components"][0]["fields"]
    trees = {o["name"]: c.get("fields", {}) for o in objects for c in o["components"] if c["class"] == "Tree"}
    return {
        "wind.asset_name": keeper["windAsset"]["asset"],
        "billboard.vertex_count": n,
        "billboard.index_count": m,
        "preview.vertex_count": 2 * n,
        "preview.index_count": 2 * m,
        "preview.first_back_triangle": " ".join(str(i + n) for i in reversed(first)),
        "preview.vertex_4": ((u - 0.5) * width, v * height + bottom, 0.0),
        "preview.back_normal": (0.0, 0.0, -1.0),
        "preview.null_mesh": "NullReferenceException: ",
        "render.vertex_count": n,
        "render.position_4": (0.0, 0.0, 0.0),
        "render.uv_4": (u, v),
        "zones.count": len(zones),
        "zones.breeze_main": breeze["m_WindMain"],
        "zones.breeze_main_is_nan": True,
        "zones.spherical": sum(1 for z in zones if z.get("m_Mode", 0) == 1),
        "trees.count": len(trees),
        "trees.oak_has_wind": "m_SpeedTreeWindAsset" in trees["Oak"],
        "trees.sapling_has_wind": "m_SpeedTreeWindAsset" in trees["Sapling"],
        "trees.data_is_null": True,
        "trees.destroyed_has_wind": "NullReferenceException: ",
        "gi.indirect_scale": keeper["indirectScale"],
        "gi.update_threshold": keeper["updateThreshold"],
        "gi.synchronous_mode": True,
        "gi.update_null_renderer": "NullReferenceException: ",
    }
