#!/usr/bin/env bash
# A game with the T-pose rig fixture as its scene hierarchy and as a
# humanoid avatar: at frame 30 a script sets a muscle pose through a human
# pose handler and logs the left hand's world position, which must match
# the position the pose-to-skeleton conversion gives the rig directly
# (worked out by the EXPECTED program). Batch mode; exit code 0.
#   PlayHumanoidPoseGame.sh BUILDER PLAYER EXPECTED FIXTURE GAME_FOLDER WORK
set -uo pipefail
builder="$1"
player="$2"
expected_program="$3"
fixture="$4"
game_folder="$5"
work="$6"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

cp "$game_folder/HumanPoser.cs" "$work/HumanPoser.cs" || fail "no script"
PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")" python3 - "$fixture" "$work/Game.json" <<'PY' || fail "no description"
import json, sys
from RigScene import rig_scene
objects, avatar = rig_scene(sys.argv[1], None)
objects.append({"name": "Poser", "components": [{"class": "HumanPoser", "fields": {"avatar": {"asset": "Rig"}}}]})
game = {"scenes": [{"name": "Main", "objects": objects}], "scripts": ["HumanPoser.cs"],
        "assets": [avatar]}
json.dump(game, open(sys.argv[2], "w"), indent=1)
PY
build_game "$builder" "$work/Game.json" "$player"
play_in_batch_mode
grep -qxF "avatar Rig human True" "$log" || fail "the avatar is not a humanoid"
line=$(grep -E "^frame 30 left hand " "$log" | head -1)
[ -n "$line" ] || fail "no left hand line"
expected=$("$expected_program") || fail "no expected position"
python3 - "$line" "$expected" <<'PY' || fail "left hand $line, expected $expected"
import sys
got = [float(v) for v in sys.argv[1].split()[4:7]]
want = [float(v) for v in sys.argv[2].split()]
sys.exit(0 if all(abs(g - w) <= 1e-4 for g, w in zip(got, want)) and len(got) == 3 else 1)
PY
back=$(grep -E "^read back lower arm " "$log" | head -1 | awk '{print $5}')
python3 -c "import sys; sys.exit(0 if abs(float('$back') - 0.5) < 0.02 else 1)" || fail "read back $back"
echo "OK"
