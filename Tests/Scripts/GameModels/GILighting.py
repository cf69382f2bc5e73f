"""The light the realtime GI solver adds to a probe's constant terms, worked
out from a scene description: each realtime light's linear colour
(colour times intensity times bounce intensity through the sRGB curve)
times its attenuation at the probe (no cosine for probes), and the mean of
the environment cube that the render settings' ambient gives.

Attenuation: 1 for a directional light; for a point or spot light the
falloff table's 13 values, 1 / (1 + 25 t^2) faded to 0 over t^2 from 0.64
to 1, at the sample distances t (shares of the range, falling), read at
distance / range linearly between the two samples around it (the nearest
sample's value nearer in; 0 from the range on); a spot light adds nothing
outside half its cone, 2 atan(0.71875 tan(angle / 2)), around its forward
axis (+z: the descriptions leave spot lights unturned).

Environment: flat ambient (any mode but trilight, with no skybox) fills
the cube with the sky colour times the intensity through the sRGB curve;
trilight clears the equator faces (4 of 6), the sky face and the ground
face to their colours times the intensity in 8 bits, read back through the
curve."""
import math

SAMPLE_DISTANCES = (1.0, 1.0, 0.6813852, 0.5345225, 0.4432026, 0.3779645, 0.3273268, 0.2857143, 0.25, 0.2182179,
                    0.1889822, 0.1611646, 0.1336306)

# The engine's defaults for what a description leaves out.
RENDER_DEFAULTS = {"m_AmbientMode": 0, "m_AmbientIntensity": 1.0, "m_AmbientSkyColor": [0.212, 0.227, 0.259, 1.0],
                   "m_AmbientEquatorColor": [0.114, 0.125, 0.133, 1.0],
                   "m_AmbientGroundColor": [0.047, 0.043, 0.035, 1.0]}
LIGHT_DEFAULTS = {"m_BounceIntensity": 1.0}


def srgb_to_linear(c):
    if c <= 0.04045:
        return c / 12.92
    if c < 1.0:
        return ((c + 0.055) / 1.055) ** 2.4
    return 1.0 if c == 1.0 else c ** 2.2


def attenuate_normalized(x):
    a = 1.0 / (1.0 + 25.0 * x)
    if x < 0.64:
        return a
    if x > 1.0:
        return 0.0
    return a * (1.0 - (x - 0.64) / 0.36)


FALLOFF = [attenuate_normalized(t * t) for t in SAMPLE_DISTANCES]


def falloff_at(share):
    if share >= 1.0:
        return 0.0
    for i in range(12):
        near, far = SAMPLE_DISTANCES[i + 1], SAMPLE_DISTANCES[i]
        if share >= near and far > near:
            return FALLOFF[i + 1] + (FALLOFF[i] - FALLOFF[i + 1]) * (share - near) / (far - near)
    return FALLOFF[12]


def light_at_probe(obj, probe):
    """(r, g, b) that a described game object's Light adds at a probe."""
    fields = dict(LIGHT_DEFAULTS)
    fields.update(obj["components"][0]["fields"])
    scale = fields["m_Intensity"] * fields["m_BounceIntensity"]
    colour = [srgb_to_linear(fields["m_Color"][c] * scale) for c in range(3)]
    kind = fields["m_Type"]
    if kind == 1:
        return colour
    position = obj.get("position", [0.0, 0.0, 0.0])
    v = [probe[i] - position[i] for i in range(3)]
    distance = math.sqrt(sum(x * x for x in v))
    attenuation = falloff_at(distance / fields["m_Range"])
    if kind == 0:
        # Our descriptions leave spot lights unturned: forward is +z.
        assert "euler" not in obj and "rotation" not in obj
        forward = (0.0, 0.0, 1.0)
        cosine = sum(v[i] * forward[i] for i in range(3)) / distance
        half_cone = math.atan(0.71875 * math.tan(math.radians(fields["m_SpotAngle"]) / 2))
        if cosine < math.cos(half_cone):
            return [0.0, 0.0, 0.0]
    return [c * attenuation for c in colour]


def environment_mean(render):
    settings = dict(RENDER_DEFAULTS)
    settings.update(render)
    intensity = settings["m_AmbientIntensity"]
    if intensity <= 0:
        return [0.0, 0.0, 0.0]
    if settings["m_AmbientMode"] == 1:
        def face(name):
            return [srgb_to_linear(int(min(max(v * intensity, 0.0), 1.0) * 255 + 0.5) / 255.0)
                    for v in settings[name][:3]]
        sky, equator, ground = face("m_AmbientSkyColor"), face("m_AmbientEquatorColor"), face("m_AmbientGroundColor")
        return [(sky[c] + 4 * equator[c] + ground[c]) / 6 for c in range(3)]
    return [srgb_to_linear(v * intensity) for v in settings["m_AmbientSkyColor"][:3]]


def probe_light(scene, probe):
    """What the solver adds to a probe's constant terms: the environment's
    mean and every light object's share."""
    total = environment_mean(scene.get("settings", {}).get("render", {}))
    for obj in scene["objects"]:
        if obj["components"] and obj["components"][0]["class"] == "Light":
            total = [t + l for t, l in zip(total, light_at_probe(obj, probe))]
    return total
