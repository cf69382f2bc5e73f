#!/usr/bin/env bash
# A floor (top at y = 0.5), a box on layer 0 (top at 2.5) and one on layer 8
# (top at 5.5) under a script at y = 10 whose Start casts rays down and logs
# what they hit. Batch mode; each line as the geometry says.
#   PlayRaycasts.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"
expect() {
  grep -qx "$1" "$log" || fail "no line '$1' in: $(grep -E '^(ray|unmasked|masked|all|zero|long|nonalloc|nullarray|collected|overlap|collider|check|sweep|settings|physics|mesh) ' "$log" | tr '\n' '|')"
}
expect "ray True High 4.50 0.00,5.50,0.00"
expect "unmasked True Low 7.50"
expect "masked False none"
expect "all 3"
expect "zero False True"
expect "long True 4.50"
expect "nonalloc 2 True True 99 99 True"
expect "nullarray 0"
expect "collected 600"
expect "overlap 1 Low"
expect "collider True Floor 9.50"
expect "check True False"
# The kinematic sphere (radius 0.5 at y = 3) sweeps down onto the floor.
expect "sweep True Floor 2.00 1 False"
expect "settings 0.25 0 0.50 True 3.00"
expect "physics 3 0 True"
# The described mesh's first triangle, its coordinate interpolated.
expect "mesh True Sheet 9.00 0 0.75,0.60 True Slab False"
grep -q "Exception" "$log" && fail "a script raised"
echo "OK"
