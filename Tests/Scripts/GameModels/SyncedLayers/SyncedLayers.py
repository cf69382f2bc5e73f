"""Synced layer (Checked/SyncedLayers): two legacy clips of 1 s and 2 s play
on layer 0 at weight 0.5 each, the layer synced.

Synced states share one normalized speed, the weighted mean of speed /
length: 0.5 (1 / 1) + 0.5 (1 / 2) over a weight of 1, so 0.75 per second;
each advances by its own length at it, so both reach their ends after
1 / 0.75 s. The script's speeds stay 1. Frame f after the start (frames of
1/60 s) has normalized time 0.75 f / 60; the two clips' x, each a straight
line from 0 to its last key, blend with weights 0.5 and 0.5.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")
FRAME = 1.0 / 60.0
LOOK = 40  # the script's look frame
WEIGHT = 0.5


def clips():
    with open(os.path.join(GAME, "SyncedLayers.json")) as f:
        d = json.load(f)
    out = {}
    for a in d["assets"]:
        keys = a["curves"][0]["keys"]
        out[a["name"]] = (keys[-1]["time"], keys[0]["value"][0], keys[-1]["value"][0])
    return out


def expected():
    c = clips()
    lengths = {name: v[0] for name, v in c.items()}
    speed = sum(WEIGHT * 1.0 / L for L in lengths.values()) / (WEIGHT * len(lengths))
    n = speed * LOOK * FRAME
    x = 0.0
    for length, x0, x1 in c.values():
        x += WEIGHT / (WEIGHT * len(c)) * (x0 + (x1 - x0) * n)
    end = 1.0 / speed
    return {
        "short.length": lengths["Short"],
        "long.length": lengths["Long"],
        "synced.short.normalizedTime": Near(n, 1e-4),
        "synced.long.normalizedTime": Near(n, 1e-4),
        "synced.long.time": Near(n * lengths["Long"], 1e-4),
        "synced.short.speed": 1.0,
        "synced.long.speed": 1.0,
        "synced.x": Near(x, 1e-4),
        "ended.sameFrame": True,
        # The frame that passes the end: within one frame after it.
        "ended.after": Near(end + FRAME / 2, (FRAME / 2 + 1e-4) / (1 + end)),
    }
