"""The ProceduralMaterials game: what the plank's script sees of its
procedural material. A ranged input clamps a new value into its range; the
grain shows while the roughness is above 0.4 and the plank is not plain; the
preset is five fixed lines and one per input, and importing it restores the
values it was taken with. The enumeration's value 2 is its second choice.
The diffuse output is the kit's gradient over the roughness: texel (x, y)
is (x / (w - 1), y / (h - 1)) times it, read back once the material is
readable and rebuilt."""
import json
import math
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames",
                           "Checked", "ProceduralMaterials.json")


def byte(v):
    # The kit's rounding of a channel from 0 to 1.
    if not v > 0:
        return 0
    if v >= 1:
        return 255
    return int(math.floor(v * 255 + 0.5))


def gradient_texel(output, x, y, scale):
    w, h = output["size"]
    return (byte(x / (w - 1) * scale), byte(y / (h - 1) * scale), 0, 255)


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    procedural = game["assets"][0]["procedural"]
    inputs = {i["name"]: i for i in procedural["inputs"]}
    fields = game["scenes"][0]["objects"][0]["components"][1]["fields"]
    rough = inputs["Rough"]
    diffuse = procedural["outputs"][0]
    checks = {"descriptions.count": len(procedural["inputs"])}
    for i in procedural["inputs"]:
        key = "descriptions." + i["name"]
        checks[key + ".label"] = i.get("label", "")
        checks[key + ".group"] = i.get("group", "")
        checks[key + ".type"] = i.get("type", 1)
        checks[key + ".has_range"] = "minimum" in i or "maximum" in i
        checks[key + ".enum_options"] = len(i.get("enum", []))
        checks[key + ".component_labels"] = len(i.get("componentLabels", []))
    plain = inputs["Plain"]["value"] != 0
    choices = [v for v, _ in inputs["Rings"]["enum"]]
    checks.update({
        "rough.loaded": rough["value"],
        "grain.visible_loaded": rough["value"] > 0.4 and not plain,
        "rough.set": fields["roughness"],
        "grain.visible_after_set": fields["roughness"] > 0.4 and not plain,
        "rings.enum": choices.index(inputs["Rings"]["value"]),
        "tint": tuple(inputs["Tint"]["value"]),
        "missing.has": False,
        "preset.lines": len(procedural["inputs"]) + 5,
        "rough.clamped": min(max(fields["tooRough"], rough["minimum"]), rough["maximum"]),
        "rough.after_preset": fields["roughness"],
        "loading_behavior": procedural["loadingBehavior"],
        "load_time_generated": procedural["loadingBehavior"] not in (0, 5),
        "readable": True,
        "diffuse.output_type": procedural["outputs"][0]["type"],
        "diffuse.has_alpha": procedural["outputs"][0]["format"] in (0, 1),
        "diffuse.material": game["assets"][0]["name"],
        # Format 1 (raw) is RGBA32.
        "diffuse.format": 4,
        "processing_after_rebuild": False,
        "diffuse.generated_after_rebuild": True,
        "diffuse.texel_count": diffuse["size"][0] * diffuse["size"][1],
        "diffuse.texel_3_3": gradient_texel(diffuse, 3, 3, fields["roughness"]),
        "diffuse.texel_0_0": gradient_texel(diffuse, 0, 0, fields["roughness"]),
        "generated.count": len(procedural["outputs"]),
        "generated.normal": procedural["outputs"][1]["name"],
        "generated.missing": True,
        "cache_size_unlinked": 4,
        "animation_update_rate": 100,
        "processor_usage": 2,
        "supported": True,
        # Nothing stores outputs in the cache yet.
        "cached_data_available": False,
        "rough.cached": True,
        "rough.cached_after_clear": False,
    })
    return checks
