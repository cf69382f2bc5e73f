#!/usr/bin/env bash
# A game whose script's fields of the mixer's classes (the mixer, a group,
# a snapshot, an array of snapshots) are set by its description to a
# described mixer (Tools/GameBuilder/TestGames/MixerFields): the builder
# takes them, and the script finds each, routes its source into the group
# and moves to the second snapshot, whose music volume is stored at 0 dB.
#   PlayMixerFieldsGame.sh BUILDER PLAYER GAMEFOLDER WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$1" "$2" "$3" "$4"
expect() {
  grep -qxF "$1" "$log" || fail "no line: $1"
}
expect "mixer Soundtrack group Music of Soundtrack snapshot Calm of Soundtrack"
expect "moods 2 Calm Battle first is calm True found True"
expect "routed into Music"
expect "volume True -3.00"
expect "battle volume 0.00"
echo "OK"
