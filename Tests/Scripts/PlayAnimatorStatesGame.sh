#!/usr/bin/env bash
# A cube whose Animator runs "Idle" -> "Move" on the bool "go" (no exit
# time, no duration; "Move" plays a clip from (0, 0, 0) to (2, 1, 0) turning
# 90 degrees about y over 1 s, non-linear slopes) beside a cube playing the
# legacy copy of that clip. At frame 10 the script sets "go"; once the
# animator is in "Move" it plays the legacy copy from time 0; it logs both
# poses, IsName("Move") and normalizedTime at frames 0, 10, 11, 20, 30 of
# exactly 1/30 s. Python works everything out from the keys
# (ClipCurveModel.py): "Move" is entered in frame 11 at its time 0 (the
# transition's frame does not advance the state it enters), both cubes are
# (f - 11)/30 s into the clip from then on and at rest before, and the Idle
# state (length 1) is (f + 1)/30 s in; tolerance 1e-4. Batch mode; exit
# code 0.
#   PlayAnimatorStatesGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
description="$3"
build_described_game "$@"
play_in_batch_mode
grep -qxF "play MoveLegacy True at frame 11" "$log" || fail "the legacy copy did not play at frame 11"
PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")" python3 - "$description" "$log" <<'PY' || fail "the logged poses or states differ from the model"
import json, sys
from ClipCurveModel import clip_of, root_pose, same_rotation
description = json.load(open(sys.argv[1]))
move = clip_of(description, "Move")
if clip_of(description, "MoveLegacy")["curves"] != move["curves"]:
    print("the legacy copy's keys differ from the clip's")
    sys.exit(1)
dt = 1.0 / 30.0
seen = []
for line in open(sys.argv[2]):
    if not line.startswith("frame "):
        continue
    w = line.split()
    frame = int(w[1])
    position, rotation = [float(x) for x in w[3:6]], [float(x) for x in w[7:11]]
    moving, normalized = w[12] == "True", float(w[14])
    legacy_p, legacy_q = [float(x) for x in w[16:19]], [float(x) for x in w[20:24]]
    entered = frame >= 11
    if entered:
        want_p, want_q = root_pose(move, (frame - 11) * dt)
        want_n = (frame - 11) * dt
        lp, lq = want_p, want_q
    else:
        want_p, want_q, want_n = [0.0] * 3, [0.0, 0.0, 0.0, 1.0], (frame + 1) * dt
        lp, lq = want_p, want_q
    problems = []
    if moving != entered:
        problems.append("IsName(\"Move\") %s" % moving)
    if abs(normalized - want_n) > 1e-4:
        problems.append("normalizedTime %r, want %r" % (normalized, want_n))
    if any(abs(g - x) > 1e-4 for g, x in zip(position, want_p)) or not same_rotation(rotation, want_q, 1e-4):
        problems.append("animated cube %s %s, want %s %s" % (position, rotation, want_p, want_q))
    if any(abs(g - x) > 1e-4 for g, x in zip(legacy_p, lp)) or not same_rotation(legacy_q, lq, 1e-4):
        problems.append("legacy cube %s %s, want %s %s" % (legacy_p, legacy_q, lp, lq))
    if problems:
        print("frame %d: %s" % (frame, "; ".join(problems)))
        sys.exit(1)
    seen.append(frame)
if seen != [0, 10, 11, 20, 30]:
    print("saw lines of frames %s" % seen)
    sys.exit(1)
PY
echo "OK"
