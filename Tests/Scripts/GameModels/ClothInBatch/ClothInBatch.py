"""The hanging sheet (Checked/ClothInBatch) in batch mode: a 5 x 5 grid of
distinct vertices, one cloth particle each, whose first row (the near edge)
has a maxDistance of 0 and so stays at its skinned (rest) place; the other
rows are free and gravity pulls them down from rest, so after half a second
the free particles lie on average more than 0.1 below their rest height
(free fall alone would take them 1.2 down, the pinned edge holds them) and
the renderer's bounds,
which follow the cloth's, reach below the pinned edge while still holding
it. No camera culls in batch mode (the player loop only clears the cameras'
intermediate renderers), so the renderer never becomes visible."""
import json
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "ClothInBatch.json")


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    grid = [a for a in game["assets"] if a["name"] == "Grid"][0]
    cloth = [o for o in game["scenes"][0]["objects"] if o["name"] == "Cloth"][0]
    coefficients = [c for c in cloth["components"] if c["class"] == "Cloth"][0]["fields"]["m_Coefficients"]
    pinned = [i for i, c in enumerate(coefficients) if c["maxDistance"] <= 0]
    checks = {
        "cloth.particles": len(grid["vertices"]),
        "cloth.freeParticlesFellOnAverage": True,
        "renderer.boundsReachBelowPinnedEdge": True,
        "renderer.boundsKeepPinnedEdge": True,
        "renderer.isVisible": False,
    }
    for i in pinned:
        checks["cloth.pinnedParticle%d" % i] = tuple(grid["vertices"][i])
    return checks
