"""The terrain component survey (Checked/TerrainComponent): a flat terrain
whose samples all hold a quarter of its height, placed at (10, 3, -5).

A sample is the fraction of 32766 rounded to the nearest; its world height
is that fraction of the terrain's height. Heights that SampleHeight answers
are relative to the terrain's own y, and positions beyond the terrain take
the border samples. The ball (radius 0.5) settles on the surface.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")
SAMPLE_MAX = 32766


def expected():
    with open(os.path.join(GAME, "TerrainComponent.json")) as f:
        d = json.load(f)
    terrain = d["assets"][0]
    fraction = terrain["ramp"][0]
    sample = int(fraction * SAMPLE_MAX + 0.5)
    height = sample * terrain["size"][1] / SAMPLE_MAX
    ground = d["scenes"][0]["objects"][0]
    out = {}
    out["activeTerrain"] = True
    out["activeTerrains"] = 1
    out["position"] = tuple(float(v) for v in ground["position"])
    out["hasData"] = True
    out["pixelError"] = ground["components"][0]["fields"]["m_HeightmapPixelError"]
    out["basemapDistance"] = 1000
    out["lightmapIndex"] = -1
    out["sampleHeight.center"] = Near(height, 1e-5)
    out["sampleHeight.outside"] = Near(height, 1e-5)
    out["collider.data"] = True
    out["reflectionProbes"] = 0
    out["pixelError.set"] = 2
    out["sampleHeight.nan"] = Near(height, 1e-5)
    out["sampleHeight.noData"] = 0
    out["lightmapIndex.refused"] = -1
    out["created.name"] = True
    out["created.hasCollider"] = True
    out["created.sameData"] = True
    out["activeTerrains.afterCreate"] = 2
    out["activeTerrain.stillFirst"] = True
    out["activeTerrains.afterDeactivate"] = 1
    out["ball.restsOnTheTerrain"] = True
    return out
