"""The detail survey (Checked/TerrainDetails): the meadow's detail grid and
its script writes, worked out from the description.

The grid has detailResolution cells a side in patches of
detailResolutionPerPatch; counts are bytes (a write clamps to 0..255); a
patch lists a prototype while any of its counts there is nonzero; a
rectangle must lie inside the grid. SetDetailResolution(r, p) makes
clamp(r div p, 0, 10000) patches of clamp(p, 8, 1000) cells and refuses
p <= 0. Floats travel as 32-bit values.
"""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def resolution(r, p):
    return min(max(r // p, 0), 10000) * min(max(p, 8), 1000), min(max(p, 8), 1000)


def expected():
    with open(os.path.join(GAME, "TerrainDetails.json")) as f:
        d = json.load(f)["assets"][0]
    out = {}
    r = d["detailResolution"]
    per = d["detailResolutionPerPatch"]
    out["detailWidth"] = r
    out["detailHeight"] = r
    out["detailResolution"] = r
    out["detailResolutionPerPatch"] = per
    w = d["wavingGrass"]
    out["wavingGrassStrength"] = f32(w["strength"])
    out["wavingGrassAmount"] = f32(w["amount"])
    out["wavingGrassSpeed"] = f32(w["speed"])
    out["wavingGrassTint"] = tuple(f32(c) for c in w["tint"])
    p = d["detailPrototypes"]
    out["prototypes"] = len(p)
    out["prototype0.minWidth"] = f32(p[0]["minWidth"])
    out["prototype0.renderMode"] = p[0]["renderMode"]
    out["prototype1.maxHeight"] = f32(p[1]["maxHeight"])
    out["prototype1.texture"] = True

    rect = d["details"][0]
    x0, y0, rw, rh = rect["rect"]
    def count(x, y):
        return rect["count"] if x0 <= x < x0 + rw and y0 <= y < y0 + rh else 0
    out["count.inside"] = count(7, 7)
    out["count.outside"] = count(8, 7)
    out["supported.corner"] = 1
    out["supported.elsewhere"] = 0
    out["clamped.low"] = 0
    out["clamped.high"] = 255
    out["supported.written"] = 1  # prototype 1 in the patch of cell (20, 10); the corner's layer is in patch 0
    out["supported.zeroed"] = 0
    message = "ArgumentException: Trying to access out-of-bounds terrain detail information."
    for name in ("get.pastEdge", "get.negativeWidth", "set.beforeEdge", "set.pastEdge"):
        out[name] = message
    out["badLayer.unchanged"] = count(0, 0)
    out["prototypes.null"] = "NullReferenceException: Element 1 is null"
    out["prototypes.shorter"] = 1
    out["supported.afterShorter"] = 0  # prototype 1's layer went with it
    out["corner.kept"] = count(7, 7)
    out["resolution.1024.16"] = resolution(1024, 16)[0]
    out["resolution.1024.2000"] = resolution(1024, 2000)[0]
    out["perPatch.1024.2000"] = resolution(1024, 2000)[1]
    out["resolution.100000.8"] = resolution(100000, 8)[0]
    out["resolution.refused"] = resolution(100000, 8)[0]
    return out
