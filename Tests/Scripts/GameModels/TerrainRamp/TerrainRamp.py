"""The ramp survey (Checked/TerrainRamp): heights, slope, weights and trees
worked out from the described terrain.

Heights are stored as samples of 1 in 32766 of the terrain's height,
rounded to the nearest; a sample's world height is that fraction of the
height. Between samples a cell is two triangles split from its low corner
(x, z) to its high one (x + 1, z + 1), and a height is the plane through
the triangle's corners. The ramp rises from 0 at x = 0 to the full height at
the far edge; its slope is atan(height / width). Weights are bytes of 255.
Trees stand on the ground: their y is the ground's height over the
terrain's.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")
SAMPLE_MAX = 32766


def description():
    with open(os.path.join(GAME, "TerrainRamp.json")) as f:
        return json.load(f)["assets"][0]


def sample(fraction):
    return min(max(math.floor(fraction * SAMPLE_MAX + 0.5), 0), SAMPLE_MAX)


class Terrain:
    def __init__(self, d):
        self.n = d["resolution"]
        self.size = d["size"]
        low, high = d["ramp"]
        self.samples = {}
        for x in range(self.n):
            for z in range(self.n):
                self.samples[(x, z)] = sample(low + (high - low) * x / (self.n - 1))

    def world(self, x, z):
        x = min(max(x, 0), self.n - 1)
        z = min(max(z, 0), self.n - 1)
        return self.samples[(x, z)] * self.size[1] / SAMPLE_MAX

    def interpolated(self, u, v):
        fx, fz = u * (self.n - 1), v * (self.n - 1)
        ix, iz = int(fx), int(fz)
        a, b = fx - ix, fz - iz
        # The plane through the three corners of the triangle (a, b) lies in.
        corners = [(0, 0), (1, 0), (1, 1)] if a > b else [(0, 0), (0, 1), (1, 1)]
        p = [(cx, self.world(ix + cx, iz + cz), cz) for cx, cz in corners]
        e1 = [p[1][i] - p[0][i] for i in range(3)]
        e2 = [p[2][i] - p[0][i] for i in range(3)]
        nx = e1[1] * e2[2] - e1[2] * e2[1]
        ny = e1[2] * e2[0] - e1[0] * e2[2]
        nz = e1[0] * e2[1] - e1[1] * e2[0]
        return p[0][1] - (nx * (a - p[0][0]) + nz * (b - p[0][2])) / ny


def expected():
    d = description()
    t = Terrain(d)
    n = t.n
    out = {}
    out["size"] = tuple(d["size"])
    out["heightmapResolution"] = n
    out["heightmapScale"] = (d["size"][0] / (n - 1), d["size"][1], d["size"][2] / (n - 1))
    for x in (0, 7, 16, 32):
        out["height.%d" % x] = t.world(x, 5)
    out["height.outside"] = t.world(32, 0)
    out["interpolated.quarter"] = t.interpolated(0.25, 0.5)
    out["interpolated.between"] = t.interpolated(10.5 / 32, 0.5)
    slope = math.atan(d["size"][1] / d["size"][0])
    out["steepness"] = Near(math.degrees(slope), 0.01)
    out["normal"] = Near((-math.sin(slope), math.cos(slope), 0.0), 1e-3)

    layers = d["splats"]
    out["alphamapLayers"] = len(layers)
    out["alphamapResolution"] = d["alphamapResolution"]
    out["alphamapTextureCount"] = (len(layers) + 3) // 4
    for i, w in enumerate(d["weights"]):
        out["weight.%d" % i] = round(w * 255) / 255
    out["alphamapTexture.outside"] = True
    out["splats"] = len(layers)
    out["splat1.metallic"] = layers[1]["metallic"]

    trees = d["trees"]
    out["treeInstanceSize"] = 40
    out["treeInstanceCount"] = len(trees)
    out["treePrototypes"] = len(d["treePrototypes"])
    x3, z3 = trees[3]["position"]
    out["tree3.position"] = (x3, t.interpolated(x3, z3) / d["size"][1], z3)
    out["tree3.heightScale"] = trees[3]["heightScale"]
    out["tree8.color"] = tuple(round(c * 255) for c in trees[8]["color"])
    out["tree1.prototype"] = trees[1]["prototype"]

    dent = [[0.25, 0.5], [0.75, 0.125]]  # rows z, columns x
    for z in range(2):
        for x in range(2):
            s = sample(dent[z][x])
            t.samples[(10 + x, 20 + z)] = s
            out["dent.%d.%d" % (x, z)] = s / SAMPLE_MAX
    out["diagonal.below"] = t.interpolated(10.75 / 32, 20.25 / 32)
    out["diagonal.above"] = t.interpolated(10.25 / 32, 20.75 / 32)
    out["diagonal.on"] = t.interpolated(10.5 / 32, 20.5 / 32)

    out["setTree.moved"] = "ArgumentException: Cannot change the tree position."
    out["setTree.prototype"] = "ArgumentException: Cannot change the tree prototype."
    out["tree3.heightScale.after"] = 5
    out["getTree.outside"] = "IndexOutOfRangeException: index"
    # Within 0.3 (at the radius too) of the middle, any kind.
    inside = [tr for tr in trees if (tr["position"][0] - 0.5) ** 2 + (tr["position"][1] - 0.5) ** 2 <= 0.3 ** 2]
    out["removed"] = len(inside)
    out["treeInstanceCount.after"] = len(trees) - len(inside)

    out["getHeights.outside"] = "ArgumentException: Trying to access out-of-bounds terrain height information."
    out["setHeights.outside"] = "ArgumentException: Trying to access out-of-bounds terrain height information."
    out["setHeights.nan"] = "ArgumentException: The heights array holds a value that is not finite."
    out["setHeights.infinite"] = "ArgumentException: The heights array holds a value that is not finite."
    out["dent.0.0.after"] = out["dent.0.0"]
    out["size.nan"] = "ArgumentException: The terrain size is not finite."
    out["size.after"] = tuple(d["size"])
    out["sampleHeight.after"] = t.interpolated(0.25, 0.5)
    out["getAlphamaps.negative"] = "ArgumentException: Invalid argument for GetAlphaMaps"
    out["getAlphamaps.outside"] = "ArgumentException: Invalid argument for GetAlphaMaps"
    return out
