"""The RealtimeGIEmission game: the realtime probe the script samples at a
lattice probe, before and after DynamicGI.SetEmissive gives the floor an
emissive colour. The probes hold the description's order-1 coefficients
(four per colour channel, constant term first); sampling widens channel c's
(f0, f1, f2, f3) to (f0, 2 f2, 2 f3, 2 f1). The floor's colour, made linear
with the sRGB curve, is the system's emission, which the solver adds to
every probe's constant terms (bounce and indirect scales 1); nothing is
drawn in batch mode, so the albedo stays 1."""
import json
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "RealtimeGIEmission.json")


def srgb_to_linear(c):
    if c <= 0.04045:
        return c / 12.92
    if c < 1.0:
        return ((c + 0.055) / 1.055) ** 2.4
    return 1.0 if c == 1.0 else c ** 2.2


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    scene = game["scenes"][0]
    f = scene["settings"]["gi"]["probes"]["coefficients"]
    colour = scene["objects"][1]["components"][0]["fields"]["emission"]
    emission = [srgb_to_linear(colour[k]) for k in ("r", "g", "b")]
    checks = {}
    for c in range(3):
        f0, f1, f2, f3 = f[4 * c:4 * c + 4]
        checks["probe.before.%d" % c] = (f0, 2 * f2, 2 * f3, 2 * f1)
        checks["probe.after.%d" % c] = (f0 + emission[c], 2 * f2, 2 * f3, 2 * f1)
    return checks
