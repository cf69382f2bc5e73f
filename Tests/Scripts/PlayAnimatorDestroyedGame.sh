#!/usr/bin/env bash
# A state machine behaviour on layer 0 destroys its own Animator from its
# state update: at once in frame 3, which is refused with an error (the
# Animator's callbacks run with immediate destruction disabled) and changes
# nothing, and then in frame 5, where the destruction waits for the end of
# the frame: that frame still ends its messages in order (layer 1's state
# update, OnAnimatorMove), none come after it, the Animator is gone in frame
# 6, and the game runs on to frame 10. Batch mode; exit code 0.
#   PlayAnimatorDestroyedGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
play_in_batch_mode
grep -qxF "frame 10" "$log" || fail "the game did not run on to frame 10"
grep -qxF "animator after frame 5: False" "$log" || fail "the Animator was not destroyed"
refusals=$(grep -c "^Destroying components immediately is not permitted" "$log")
[ "$refusals" -eq 1 ] || fail "$refusals refusals of the immediate destruction"
python3 - "$log" <<'PY' || fail "the messages around the destruction differ"
import sys
frames = {}
for line in open(sys.argv[1]):
    if line.startswith("message "):
        w = line.split(None, 2)
        frames.setdefault(int(w[1]), []).append(w[2].strip())
for frame, destroying in ((3, "destroying at once"), (4, None), (5, "destroying")):
    want = ["OnStateUpdate 0"] + ([destroying] if destroying else []) + ["OnStateUpdate 1", "OnAnimatorMove"]
    if frames.get(frame) != want:
        print("frame %d: got %s, want %s" % (frame, frames.get(frame), want))
        sys.exit(1)
later = [f for f in frames if f > 5]
if later:
    print("messages after frame 5, in frames %s" % later)
    sys.exit(1)
PY
echo "OK"
