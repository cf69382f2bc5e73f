#!/usr/bin/env bash
# A car of mass 1000 on four wheel colliders (radius 0.5, suspension 0.3,
# target 0.5, spring 35000, damper 4500) at x = +-1, z = +-1.5 around its
# centre, over a floor whose top is at y = 0, in fixed steps of 0.02 s.
# After 100 steps at rest each wheel carries a quarter at the spring's
# target, the rest position as a fraction of the suspension distance, so
# the car stands at R + (1 - 0.5) D = 0.65 whatever the spring's strength
# (this once expected R + D - 250 g / 35000 = 0.7299, a spring whose free
# length was full droop). Then 250 N m on every wheel push with
# 4 x 250 / 0.5 = 2000 N against 1000 kg and the wheels' inertia
# (4 x 0.5 x 20 x 0.25 / 0.25 = 40 kg more): 1.923 m/s^2.
# Meanwhile a character controller (radius 0.5, height 2, skin 0.08) moves
# (0.1, -0.05, 0) in each of 40 steps from x = -30 toward a 20 degree ramp
# whose face starts at x = -28: it ends at x = -26 on the face, its lower
# cap's centre 0.58 from the plane: y = (0.58 + sin a x 2) / cos a + 0.5.
#   PlayVehicles.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"

build_game "$builder" "$description" "$player"
play_in_batch_mode
lines() { grep -E '^(climber|wheels|before|steer|forward|rest|pose|speed|rpm) ' "$log" | tr '\n' '|'; }
expect() {
  grep -qx "$1" "$log" || fail "no line '$1' in: $(lines)"
}
# Within tolerance: near VALUE EXPECTED TOLERANCE WHAT.
near() {
  awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(d <= t) }' ||
    fail "$4: $1 is not within $3 of $2 in: $(lines)"
}
expect "wheels 4 0.50 0.30 35000.00 4500.00 0.50 250.00"
# No raycast before the first step.
expect "before False False"
expect "steer 360.00"
expect "forward 0.40 1.00 0.80 0.50"
rest=$(grep -E '^rest ' "$log" | head -n1)
[ -n "$rest" ] || fail "no rest line in: $(lines)"
read -r _ height grounded got ratio pointy normaly collider <<<"$rest"
near "$height" 0.65 0.003 "resting height"
# Bullet's box answers rays within a little of its face.
near "$pointy" 0 0.002 "ground hit height"
[ "$grounded $got $ratio $normaly $collider" = "4 True 1.00 1.00 Floor" ] || fail "ground hit: $rest"
# The wheel's centre a radius above the floor, under its corner.
expect "pose -1.00,0.50,1.50"
for second in 1 2; do
  line=$(grep -E "^speed $second " "$log" | head -n1)
  [ -n "$line" ] || fail "no speed line $second in: $(lines)"
  read -r _ _ forward sideways <<<"$line"
  near "$forward" "$(awk -v s="$second" 'BEGIN { print 1.923 * s }')" "$(awk -v s="$second" 'BEGIN { print 0.15 * s }')" "speed after $second s"
  near "$sideways" 0 0.01 "sideways speed"
done
read -r _ rpm speed torque <<<"$(grep -E '^rpm ' "$log" | head -n1)"
[ "$torque" = "250.00" ] || fail "motor torque read back: $torque"
# Rolling with a small slip: near v / R / 2 pi x 60.
rolling=$(awk -v v="$speed" 'BEGIN { print v / 0.5 / 6.2831855 * 60 }')
near "$rpm" "$rolling" "$(awk -v r="$rolling" 'BEGIN { print r * 0.1 }')" "rpm"
climb=$(grep -E '^climber ' "$log" | head -n1)
[ -n "$climb" ] || fail "no climber line in: $(lines)"
read -r _ where grounded moves floor ramp others <<<"$climb"
IFS=, read -r cx cy cz <<<"$where"
near "$cx" -26 0.01 "climber x"
near "$cy" "$(awk 'BEGIN { a = 20 * 3.14159265 / 180; print (0.58 + sin(a) * 2) / cos(a) + 0.5 }')" 0.01 "climber height"
near "$cz" -20 0.001 "climber z"
# Grounded after every move; it touched the floor and the ramp, nothing else.
[ "$grounded $moves $floor $ramp $others" = "True 40 True True 0" ] || fail "climber: $climb"
grep -q "Exception" "$log" && fail "a script raised"
echo "OK"
