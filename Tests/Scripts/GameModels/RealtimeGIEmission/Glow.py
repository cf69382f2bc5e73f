"""The RealtimeGIEmission game: the realtime probe the script samples at a
lattice probe, before and after DynamicGI.SetEmissive gives the floor an
emissive colour. The probes hold the description's order-1 coefficients
(four per colour channel, constant term first); sampling widens channel c's
(f0, f1, f2, f3) to (f0, 2 f2, 2 f3, 2 f1). The solver adds to the constant
terms the light at the probe (the trilight ambient's environment and a
directional light, GILighting.py) and, after the call, the system's
emission: the floor's colour made linear with the sRGB curve (bounce and
indirect scales 1; nothing is drawn in batch mode, so the albedo stays 1)."""
import json
import os

from GILighting import probe_light, srgb_to_linear

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "RealtimeGIEmission.json")


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    scene = game["scenes"][0]
    f = scene["settings"]["gi"]["probes"]["coefficients"]
    fields = scene["objects"][1]["components"][0]["fields"]
    colour = fields["emission"]
    emission = [srgb_to_linear(colour[k]) for k in ("r", "g", "b")]
    light = probe_light(scene, [fields["probePosition"][k] for k in ("x", "y", "z")])
    checks = {}
    for c in range(3):
        f0, f1, f2, f3 = f[4 * c:4 * c + 4]
        checks["probe.before.%d" % c] = (f0 + light[c], 2 * f2, 2 * f3, 2 * f1)
        checks["probe.after.%d" % c] = (f0 + light[c] + emission[c], 2 * f2, 2 * f3, 2 * f1)
    return checks
