#!/usr/bin/env bash
# A described 2D game in batch mode: a bob of radius 0.05 hinged 1 below a
# pivot at (0, 5), released at 10 degrees; a crate resting on a belt whose
# surface effector runs at 2 without friction (40 long, so it never runs off); a 1 kg box held by a fixed
# joint that breaks above 5 (its weight is 9.81). The script logs the swing
# angle and the crate's x velocity in each of 200 fixed steps of 0.02 s.
# Each check follows from the description alone:
#   the pivot is the world point of the bob's anchor (0, 5);
#   the swing period is 2 pi sqrt(L / g) = 2.006 s, within 3%;
#   the crate's speed closes a tenth of the gap each step, 2 (1 - 0.9^n),
#   so it ends at the belt speed 2.000;
#   the hook breaks once, its joint still there when the message arrives.
#   PlayJoints2DGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"

grep -qxF "pivot 0.000 5.000 belt 2.000" "$log" || fail "no pivot line: $(grep pivot "$log")"

expected=$(awk 'BEGIN { printf "%.6f", 2 * 3.14159265358979 * sqrt(1 / 9.81) }')
period=$(awk '$1 == "angle" {
    if (seen && previous < 0 && $3 >= 0) {
      t = 0.02 * ($2 - 1 + previous / (previous - $3))
      if (first == "") first = t
      last = t; n++
    }
    previous = $3; seen = 1
  }
  END { if (n > 1) printf "%.6f", (last - first) / (n - 1) }' "$log")
[ -n "$period" ] || fail "the pendulum never swung through its lowest point twice"
awk -v p="$period" -v e="$expected" 'BEGIN { exit !(p > 0.97 * e && p < 1.03 * e) }' ||
  fail "period $period, expected $expected within 3%"
[ "$(grep -c '^angle ' "$log")" -eq 200 ] || fail "not 200 angle lines"

last=$(grep '^crate 200 ' "$log" | awk '{ print $3 }')
awk -v v="$last" 'BEGIN { exit !(v > 1.995 && v < 2.005) }' || fail "crate ends at $last, not the belt speed 2"

[ "$(grep -c '^break ' "$log")" -eq 1 ] || fail "not one break: $(grep '^break ' "$log")"
grep -qxF "break Hook 5.000 still" "$log" || fail "break line: $(grep '^break ' "$log")"
echo "OK period $period expected $expected"
