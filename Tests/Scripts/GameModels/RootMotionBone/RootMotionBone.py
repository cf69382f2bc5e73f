"""Root motion from a bone below the root (Checked/RootMotionBone): the
generic avatar's root-motion bone is Hips, a child of the animated root,
and the clip moves only Hips, along a straight line (its keys' slopes equal
the segment's). The root moves by the bone's motion: per frame of 1/50 s by
the curve's slope times the step, so from frame 10 to frame 60 by the
slope times one second; the velocity is the slope.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")
STEP = 1.0 / 50.0
FROM, TO = 10, 60  # the script's frames


def stride():
    with open(os.path.join(GAME, "RootMotionBone.json")) as f:
        d = json.load(f)
    clip = next(a for a in d["assets"] if a["name"] == "Stride")
    keys = clip["curves"][0]["keys"]
    t0, t1 = keys[0]["time"], keys[-1]["time"]
    slope = [(b - a) / (t1 - t0) for a, b in zip(keys[0]["value"], keys[-1]["value"])]
    # Inside the clip throughout.
    assert TO * STEP < t1
    return slope


def expected():
    slope = stride()
    seconds = (TO - FROM) * STEP
    return {
        "walker.isHuman": False,
        "walker.applyRootMotion": True,
        "walker.deltaPosition": Near(tuple(v * STEP for v in slope), 1e-4),
        "walker.velocity": Near(tuple(slope), 1e-3),
        "walker.moved": Near(tuple(v * seconds for v in slope), 1e-4),
        "walker.summedDeltas": Near(tuple(v * seconds for v in slope), 1e-4),
    }
