#!/usr/bin/env bash
# Colliders with a described material asset, with none, and a ball given a
# material made by script: the script logs what it reads back, and only the
# ball with the rubber material bounces off the floor; the other ball's
# contact with the floor is seen from both sides. Batch mode.
#   PlayPhysicMaterials.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"
expect() {
  grep -qx "$1" "$log" || fail "no line '$1' in: $(grep -E '^(shared|instance|plain|assigned|cleared|created|set|unnamed|destroyed|bounce|contact) ' "$log" | tr '\n' '|')"
}
# The asset stores the kit's minimum (1); scripts read it as Minimum.
expect "shared Ice 0.05 0.10 0.50 Minimum Average"
expect "instance Ice (Instance) True True True 0.05 Minimum"
expect "plain True Default (Instance)"
expect "assigned Ice"
expect "cleared True"
expect "created Rubber 0.60 0.60 0.00 Average Average"
expect "set 1.00 Maximum Multiply 0 0"
expect "unnamed 0"
expect "destroyed raises"
expect "bounce True False"
# The plain ball (side A, the body) and the static floor see one contact
# from both ends: the floor sees the normal and relative velocity negated.
# The ball's normal points up, away from the floor it landed on.
expect "contact first Dull Floor Dull Floor True 1.00"
expect "contact second Floor Dull Floor True True"
grep -q "Exception" "$log" && fail "a script raised"
echo "OK"
