"""The RealtimeGIMovingLight game: the constant terms of the realtime probes
the script samples at two lattice probes, 4 apart along x, as a point light
moves from beside the left one to beside the right one, then grows brighter
under another flat ambient colour. Every probe holds the description's
order-1 coefficients; the solver adds to each channel's constant term the
light at the probe (the flat ambient's environment and the point light's
linear colour times its falloff at distance over range, GILighting.py);
sampling at a probe gives its constant term unchanged (albedo 1, nothing
being drawn in batch mode; bounce and indirect scales 1). Each value is
worked out to within 1e-3."""
import copy
import json
import os

from GILighting import probe_light

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "RealtimeGIMovingLight.json")


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    scene = game["scenes"][0]
    objects = {o["name"]: o for o in scene["objects"]}
    fields = objects["Observer"]["components"][0]["fields"]
    coefficients = scene["settings"]["gi"]["probes"]["coefficients"]
    probes = {side: [fields[side][k] for k in ("x", "y", "z")] for side in ("left", "right")}

    def terms(phase_scene, side):
        light = probe_light(phase_scene, probes[side])
        return [coefficients[4 * c] + light[c] for c in range(3)]

    moved = copy.deepcopy(scene)
    lamp = next(o for o in moved["objects"] if o["name"] == "Lamp")
    lamp["position"] = [fields["lampTo"][k] for k in ("x", "y", "z")]
    relit = copy.deepcopy(moved)
    lamp = next(o for o in relit["objects"] if o["name"] == "Lamp")
    lamp["components"][0]["fields"]["m_Intensity"] = fields["brighter"]
    relit["settings"]["render"]["m_AmbientSkyColor"] = [fields["sky"][k] for k in ("r", "g", "b", "a")]

    checks = {"lamp.intensity": fields["brighter"]}
    values = {}
    for phase, phase_scene in (("before", scene), ("moved", moved), ("relit", relit)):
        for side in ("left", "right"):
            values[(side, phase)] = terms(phase_scene, side)
            checks["probe.%s.%s" % (side, phase)] = Near(values[(side, phase)], 1e-3)
    # What the game is for: the light leaves the left probe for the right.
    for c in range(3):
        assert values[("left", "moved")][c] < values[("left", "before")][c]
        assert values[("right", "moved")][c] > values[("right", "before")][c]
    return checks
