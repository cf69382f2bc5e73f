#!/usr/bin/env bash
# The T-pose rig fixture as a scene and a humanoid avatar, animated by a
# controller of three layers of which only layer 2 has an IK pass, a state
# machine behaviour on every layer's state and a script on the rig. Each
# frame's messages come in the order of the Animator's passes: Update, the
# state updates per layer (entries in the first frame), OnAnimatorMove, the
# state moves per layer, OnAnimatorIK(2) and layer 2's state IK only, then
# LateUpdate. Batch mode; exit code 0.
#   PlayAnimatorMessagesGame.sh BUILDER PLAYER FIXTURE GAME_FOLDER WORK
set -uo pipefail
builder="$1"
player="$2"
fixture="$3"
game_folder="$4"
work="$5"
mode="$6"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

cp "$game_folder/MessageLogger.cs" "$game_folder/StateLogger.cs" "$work/" || fail "no scripts"
PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")" python3 - "$fixture" "$work/Game.json" "$mode" <<'PY' || fail "no description"
import json, sys
from RigScene import rig_scene
objects, avatar = rig_scene(sys.argv[1], [{"class": "Animator", "fields": {"m_Avatar": {"asset": "Rig"},
                                                                           "m_Controller": {"asset": "Layers"},
                                                                           "m_UpdateMode": int(sys.argv[3])}},
                                          {"class": "MessageLogger"}])
layers = [{"name": "Layer %d" % i, "weight": 1, "ikPass": i == 2, "defaultState": "Stand",
           "states": [{"name": "Stand", "clip": "Still", "loop": True, "behaviours": ["StateLogger"]}]}
          for i in range(3)]
game = {"settings": {"time": {"Fixed Timestep": 0.02}},
        "scenes": [{"name": "Main", "objects": objects}], "scripts": ["MessageLogger.cs", "StateLogger.cs"],
        "assets": [avatar,
                   {"name": "Still", "class": "AnimationClip", "curves": []},
                   {"name": "Layers", "class": "AnimatorController", "layers": layers}]}
json.dump(game, open(sys.argv[2], "w"), indent=1)
PY
build_game "$builder" "$work/Game.json" "$player"
play_in_batch_mode
python3 - "$log" "$mode" <<'PY' || fail "the messages came in another order"
import sys
physics = sys.argv[2] == "1"
frames = {}
for line in open(sys.argv[1]):
    if line.startswith("message "):
        w = line.split(None, 2)
        frames.setdefault(int(w[1]), []).append(w[2].strip())
def animator_pass(first):
    state = ["OnStateEnter %d" % j for j in range(3)] if first else ["OnStateUpdate %d" % j for j in range(3)]
    return (state + ["OnAnimatorMove"] + ["OnStateMove %d" % j for j in range(3)] +
            ["OnAnimatorIK 2", "OnStateIK 2"])
numbers = sorted(frames)
if len(numbers) < 3 or numbers[0] != 1:
    print("messages of frames %s" % numbers)
    sys.exit(1)
passes = 0
for f in numbers:
    got = frames[f]
    if physics:
        steps = got.count("FixedUpdate")
        want = []
        for _ in range(steps):
            want += ["FixedUpdate"] + animator_pass(passes == 0)
            passes += 1
        want += ["Update", "LateUpdate"]
    else:
        got = [m for m in got if m != "FixedUpdate"]
        want = ["Update"] + animator_pass(passes == 0) + ["LateUpdate"]
        passes += 1
    if got != want:
        print("frame %d:\n got  %s\n want %s" % (f, got, want))
        sys.exit(1)
if physics and passes < 4:
    print("only %d fixed steps" % passes)
    sys.exit(1)
PY
echo "OK"
