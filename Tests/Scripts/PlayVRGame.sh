#!/usr/bin/env bash
# A game whose script reads the VR settings, device and tracking calls each
# frame, played in batch mode under the split device ("-vrmode Split"): the
# split device is created and loaded, its head pose is the rest pose, and a
# device change the game asks for without VR support is refused with its
# warning while the split device stays.
#   PlayVRGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
play_in_batch_mode -vrmode Split

grep -q "^\[VRDevice\] Successfully created device split\.$" "$log" || fail "no device line"
expected="loaded Split family split model \[\] enabled True present True head 0 0 0 1"
for frame in 1 2 3 4 5; do
  grep -q "^vr frame $frame $expected$" "$log" || fail "frame $frame: not the split device's answers"
done
grep -q "^Virtual Reality is not supported in this project\." "$log" || fail "no refusal of the device change"
echo "OK"
