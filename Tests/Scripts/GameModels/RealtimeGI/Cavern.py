"""The RealtimeGI game: the realtime probe the script samples at a lattice
probe. Every probe of the scene's probe set holds the description's twelve
order-1 coefficients (four per colour channel, constant term first); the
solver writes them as they are (its bounce scale is 1), and sampling widens
channel c's (f0, f1, f2, f3) to (f0, 2 f2, 2 f3, 2 f1) times the indirect
scale: 1 first, then the scale the script sets."""
import json
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "RealtimeGI.json")


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    scene = game["scenes"][0]
    f = scene["settings"]["gi"]["probes"]["coefficients"]
    fields = scene["objects"][0]["components"][0]["fields"]
    scale = fields["scaledIndirect"]
    checks = {"gi.synchronous_mode": True, "gi.indirect_scale": scale}
    for c in range(3):
        f0, f1, f2, f3 = f[4 * c:4 * c + 4]
        widened = (f0, 2 * f2, 2 * f3, 2 * f1)
        checks["probe.first.%d" % c] = widened
        checks["probe.scaled.%d" % c] = tuple(v * scale for v in widened)
    return checks
