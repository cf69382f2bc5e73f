#!/usr/bin/env bash
# A game whose scene holds an animation clip through a script's field: the
# player loads the clip, its awake hook logs it, and the script reads its
# length, rate, wrap mode and events, adds an event and reads the human
# trait tables, sets a curve and makes a state machine behaviour whose state
# message has neither signature (refused). The expected length and events come from the description,
# worked out here by Python. Batch mode; exit code 0.
#   PlayAnimationClipGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
description="$3"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
QUELT_TEST_LOG_CLIPS=1 play_in_batch_mode
expect() {
  grep -qxF -- "$1" "$log" || fail "no line: $1"
}
# A legacy clip lasts to the latest key or event.
length=$(python3 - "$description" <<'PY'
import json, sys
clip = next(a for a in json.load(open(sys.argv[1]))["assets"] if a["class"] == "AnimationClip")
times = [k["time"] for c in clip["curves"] for k in c["keys"]] + [e["time"] for e in clip["events"]]
stop = max(times)
print(("%d" % stop) if stop == int(stop) else repr(stop))
PY
)
[ -n "$length" ] || fail "no expected length"
expect "AnimationClip 'Wave' is $length seconds long at 30 frames per second with 2 events"
expect "clip Wave length $length frameRate 30 wrapMode Loop"
expect "event Step at 0.5 string '' float 0 int 0"
expect "event Land at 1.75 string 'dust' float 0.5 int 7"
expect "events now 3: Added Step Land"
expect "human 92 muscles 54 bones, muscle 57 'Left Index Spread', bone 53 'Right Little Distal', MuscleFromBone(24, 1) 53, min 18 -90, required 15, parent 27 17, bone of 55 26, required 8 False"
expect "after SetCurve length 3"
grep -q "Script error (TwoParameterEnter): OnStateEnter" "$log" || fail "the two-parameter state message was accepted"
grep -q "can not be used" "$log" && fail "the clip was refused"
echo "OK"
