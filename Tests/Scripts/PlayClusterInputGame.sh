#!/usr/bin/env bash
# A cluster-rendering game whose script reads its declared cluster inputs
# and one it adds, each frame, played in batch mode as a lone node over the
# VRPN stand-in, whose report file this script writes: a wand's buttons and
# channels and a head tracker on a reachable server, a glove on one that is
# not. Reports of main-loop run 1 show from frame 2, those of run 3 from
# frame 4; a button past the record is ignored; only the custom input takes
# what the script sets, not one of an unknown type; a tracker record reads all zeros, rotation too,
# until its first report. A second run with a damaged report file: refused
# with its line, every value at its default.
#   PlayClusterInputGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"

export QUELT_VRPN_FEED="$work/reports.txt"
cat >"$QUELT_VRPN_FEED" <<'REPORTS'
# the rig's server answers; the glove's does not
server rig:3883
analog 1 Wand@rig:3883 0.25 -0.5
button 1 Wand@rig:3883 2 1
tracker 1 Head@rig:3883 0 1 2 3 0 0 0.6 0.8
button 1 Glove@offline:3883 0 1
analog 3 Wand@rig:3883 0.75 0.125
button 3 Wand@rig:3883 2 0
button 3 Wand@rig:3883 40 1
tracker 3 Head@rig:3883 0 -1 0.5 4 0 0.8 0 0.6
REPORTS
play_in_batch_mode

grep -q "^cluster add True again False declared False edit False$" "$log" || fail "no add and edit answers"
grep -q "^Cluster Input : Cannot add input stick\. It was added before\." "$log" || fail "no line for the second add"
grep -q "^Cluster Input : Cannot Edit input fire\. It existed in serialized Cluster Input\." "$log" ||
  fail "no line for the edit of a declared input"
first="fire True throttle -0.5 stick 0.25 head 1 2 3 0 0 0.6 0.8"
second="fire False throttle 0.125 stick 0.75 head -1 0.5 4 0 0.8 0 0.6"
expected=(
  ""
  "fire False throttle 0 stick 0 head 0 0 0 0 0 0 0 speed 0 0 0"
  "$first speed 0.5 1 1"
  "$first speed 1 2 1"
  "$second speed 1.5 3 1"
  "$second speed 2 4 1"
)
for frame in 1 2 3 4 5; do
  line="^cluster frame $frame ${expected[$frame]} odd 0 missing 0 False connected True False$"
  grep -q "$line" "$log" || fail "frame $frame: not the reported values"
done

printf 'server rig:3883\nbutton 1 Wand@rig:3883 2\n' >"$QUELT_VRPN_FEED"
play_in_batch_mode
grep -q "VRPN report file $QUELT_VRPN_FEED refused: line 2: a button report has a button number and a state\." \
  "$log" || fail "the damaged report file was not refused"
for frame in 1 5; do
  line="^cluster frame $frame fire False throttle 0 stick 0 head 0 0 0 0 0 0 0 speed [0-9. ]* odd 0 missing 0 False"
  line+=" connected False False$"
  grep -q "$line" "$log" || fail "frame $frame: values without a report file"
done
echo "OK"
