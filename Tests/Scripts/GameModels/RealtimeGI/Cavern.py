"""The RealtimeGI game: the realtime probe the script samples at a lattice
probe. Every probe of the scene's probe set holds the description's twelve
order-1 coefficients (four per colour channel, constant term first); the
solver adds to the constant terms the light at the probe (the flat ambient's
environment, a point light and a spot light whose cone holds the probe,
GILighting.py) and writes them (its bounce scale is 1; nothing is drawn in
batch mode, so the albedo is 1). Sampling widens channel c's (f0, f1, f2,
f3) to (f0, 2 f2, 2 f3, 2 f1) times the indirect scale: 1 first, then the
scale the script sets."""
import json
import os

from GILighting import light_at_probe, probe_light

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "RealtimeGI.json")


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    scene = game["scenes"][0]
    f = scene["settings"]["gi"]["probes"]["coefficients"]
    fields = scene["objects"][0]["components"][0]["fields"]
    probe = [fields["probePosition"][k] for k in ("x", "y", "z")]
    # The spot light reaches the probe: the game checks its cone.
    assert light_at_probe(scene["objects"][2], probe)[1] > 0
    light = probe_light(scene, probe)
    scale = fields["scaledIndirect"]
    checks = {"gi.synchronous_mode": True, "gi.indirect_scale": scale}
    for c in range(3):
        f0, f1, f2, f3 = f[4 * c:4 * c + 4]
        widened = (f0 + light[c], 2 * f2, 2 * f3, 2 * f1)
        checks["probe.first.%d" % c] = widened
        checks["probe.scaled.%d" % c] = tuple(v * scale for v in widened)
    return checks
