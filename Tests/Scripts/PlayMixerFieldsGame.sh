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
expect_log_line "mixer Soundtrack group Music of Soundtrack snapshot Calm of Soundtrack"
expect_log_line "moods 2 Calm Battle first is calm True found True"
expect_log_line "routed into Music"
expect_log_line "volume True -3.00"
expect_log_line "battle volume 0.00"
echo "OK"
