"""The RealtimeGISurface game: the floor system's realtime lightmap texel,
as the script decodes it from the atlas (RGBM, range 5, as the lit shaders
decode it in the game's gamma colour space). The builder gives
the system the surface its floor covers: the plane's centre (its object's
position, the plane being symmetric) and its normal +y (unturned). The
solver's texel is the system's radiance plus the light on that surface:
each light's linear colour times its attenuation times the cosine between
the normal and the way to the light (GILighting.py), plus the flat
ambient's environment; albedo 1 (nothing is drawn in batch mode) and the
bounce and indirect scales 1. The RGBM bytes hold it within a step of the
encoding."""
import json
import math
import os

from GILighting import environment_mean, falloff_at, srgb_to_linear

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "RealtimeGISurface.json")


def linear_colour(fields):
    scale = fields["m_Intensity"] * fields.get("m_BounceIntensity", 1.0)
    return [srgb_to_linear(fields["m_Color"][c] * scale) for c in range(3)]


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    scene = game["scenes"][0]
    objects = {o["name"]: o for o in scene["objects"]}
    point = objects["Floor"]["position"]
    normal = (0.0, 1.0, 0.0)
    system = scene["settings"]["gi"]["systems"][0]
    texel = list(system["radiance"])
    sky = environment_mean(scene["settings"]["render"])

    # The sun turned about x only: it shines along (0, -sin x, cos x).
    sun = objects["Sun"]
    x = math.radians(sun["euler"][0])
    assert sun["euler"][1:] == [0.0, 0.0]
    to_sun = (0.0, math.sin(x), -math.cos(x))
    sun_cosine = max(0.0, sum(n * t for n, t in zip(normal, to_sun)))
    sun_colour = linear_colour(sun["components"][0]["fields"])

    lamp = objects["Lamp"]
    fields = lamp["components"][0]["fields"]
    v = [lamp["position"][i] - point[i] for i in range(3)]
    distance = math.sqrt(sum(c * c for c in v))
    lamp_cosine = max(0.0, sum(n * c / distance for n, c in zip(normal, v)))
    lamp_factor = falloff_at(distance / fields["m_Range"]) * lamp_cosine
    lamp_colour = linear_colour(fields)

    value = tuple(texel[c] + sun_colour[c] * sun_cosine + lamp_colour[c] * lamp_factor + sky[c] for c in range(3))
    # One step of the bytes: the multiplier's and the channel's.
    step = 2.0 * 5.0 / 255.0
    return {"system.texel": Near(value, step)}
