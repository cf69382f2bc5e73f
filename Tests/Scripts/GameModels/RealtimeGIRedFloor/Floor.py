"""The RealtimeGIRedFloor game, played in a window so that the meta pass
draws: the constant terms of the realtime probe above the red floor before
and after DynamicGI.SetEmissive gives the floor a blue emission. Every
probe holds the description's order-1 coefficients; the solver adds to each
channel's constant term the light at the probe (the flat ambient's
environment and the point light, GILighting.py), scales it by the systems'
albedo and adds their emission, each weighted by where the system lies
from the probe: 1 / (1 + d^2) of the probe's distance from the floor's
centre, the floor facing the probe (bounce and indirect scales 1; one
system, so its albedo is the floor's whatever its weight). The
albedo is the floor's red as the meta pass keeps it, below 0.97 in an
8-bit target: (247, 0, 0) of 255 over every texel, so the bounce keeps red
and loses green and blue. The emission is the colour made linear with the
sRGB curve. Each value is worked out to within one step of the albedo's
bytes."""
import json
import os

from GILighting import probe_light, srgb_to_linear

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "RealtimeGIRedFloor.json")


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    scene = game["scenes"][0]
    objects = {o["name"]: o for o in scene["objects"]}
    fields = objects["Observer"]["components"][0]["fields"]
    coefficients = scene["settings"]["gi"]["probes"]["coefficients"]
    red = next(a for a in game["assets"] if a["name"] == "Red")
    colour = red["fields"]["m_SavedProperties"]["m_Colors"][0]["second"]
    albedo = [round(min(max(v, 0.0), 0.97) * 255) / 255 for v in colour[:3]]
    light = probe_light(scene, [fields["above"][k] for k in ("x", "y", "z")])
    lit = [coefficients[4 * c] + light[c] for c in range(3)]
    before = [lit[c] * albedo[c] for c in range(3)]
    # The floor (the builder's plane) is centred on the origin, facing up.
    probe = [fields["above"][k] for k in ("x", "y", "z")]
    assert probe[1] > 0.0
    weight = 1.0 / (1.0 + sum(v * v for v in probe))
    emission = [weight * srgb_to_linear(fields["emission"][k]) for k in ("r", "g", "b")]
    after = [before[c] + emission[c] for c in range(3)]
    # What the game is for: the red floor bounces red, not green; the blue
    # emission raises the blue.
    assert before[0] > before[1] and after[2] > before[2]
    step = max(lit) / 255 + 1e-4
    return {"probe.before": Near(before, step), "probe.after": Near(after, step)}
