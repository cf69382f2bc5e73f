#!/usr/bin/env bash
# A cube whose Animator plays a one-state controller over a generic clip
# (x from 0 to 2 and 90 degrees about y over 1 s). Its script logs the
# cube's position and rotation at frames 0, 15 and 30 of exactly 1/30 s
# (the clip time at frame f is (f + 1)/30, each frame advancing it once);
# Python works the poses out from the clip's keys (ClipCurveModel.py);
# tolerance 1e-4. Batch mode; exit code 0.
#   PlayAnimatorCubeGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
description="$3"
build_described_game "$@"
play_in_batch_mode
[ "$rc" -eq 0 ] || fail "exit code $rc"
PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")" python3 - "$description" "$log" <<'PY' || fail "the logged poses differ from the model"
import json, sys
from ClipCurveModel import clip_of, root_pose, same_rotation
clip = clip_of(json.load(open(sys.argv[1])), "Turn")
seen = []
for line in open(sys.argv[2]):
    if not line.startswith("frame "):
        continue
    words = line.split()
    frame = int(words[1])
    position = [float(w) for w in words[5:8]]
    rotation = [float(w) for w in words[9:13]]
    # The Animator has advanced by every frame of 1/30 s up to this one.
    want_p, want_q = root_pose(clip, (frame + 1) / 30.0)
    if any(abs(g - w) > 1e-4 for g, w in zip(position, want_p)) or not same_rotation(rotation, want_q, 1e-4):
        print("frame %d: got %s %s, want %s %s" % (frame, position, rotation, want_p, want_q))
        sys.exit(1)
    seen.append(frame)
if seen != [0, 15, 30]:
    print("saw pose lines of frames %s" % seen)
    sys.exit(1)
PY
echo "OK"
