#!/usr/bin/env bash
# A game whose scene holds an avatar asset through a script's field: the
# player loads the avatar with the scene, logs its node count through the
# avatars' test hook, and the script names it. Batch mode; exit code 0.
#   PlayAvatarGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
QUELT_TEST_LOG_AVATARS=1 play_in_batch_mode
expect() {
  grep -qxE "$1" "$log" || fail "no line: $1"
}
expect "Avatar 'Rig' has 5 nodes"
expect "holding Rig"
grep -q "can not be used" "$log" && fail "the avatar was refused"
echo "OK"
