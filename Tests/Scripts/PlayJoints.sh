#!/usr/bin/env bash
# A bob on a hinge (limits -30 and 30 degrees) to a kinematic anchor, level at
# the start, and two bodies of mass 1 held to the world by fixed joints that
# break above 5 newtons (one destroyed by its script inside the message);
# scripts log the hinge angle each fixed step, the breaks and joint settings
# read back through the script calls. Batch mode.
#   PlayJoints.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"
expect() {
  grep -qx "$1" "$log" || fail "no line '$1' in: $(grep -E '^(angle|break|joint|destroyed|destroyer|infinite|limits|connected|motor|limb|slider|coil) ' "$log" | tail -20 | tr '\n' '|')"
}
# The angles: every one inside the limits (2 degrees for the solver), the
# bob falling clockwise to rest on the -30 limit.
angles=$(grep -E '^angle ' "$log" | cut -d' ' -f2)
[ "$(echo "$angles" | wc -l)" -ge 100 ] || fail "fewer than 100 angle lines"
echo "$angles" | awk '{ if ($1 < -32 || $1 > 32) bad = bad " " $1 } END { if (bad != "") { print "outside the limits:" bad; exit 1 } }' ||
  fail "an angle outside the limits"
# The first steps as a pendulum of mass 1 and inertia 1 (no colliders) at
# 1.5 from its pivot: angular acceleration g r / (r^2 + 1) = 4.528 rad/s^2;
# with steps of 0.02 s the angle after step n is -(n(n+1)/2) 4.528 0.02^2
# radians: -0.10 and -0.31 degrees.
[ "$(echo "$angles" | head -3 | tr '\n' ' ')" = "0.00 -0.10 -0.31 " ] ||
  fail "the first angles are not 0.00 -0.10 -0.31: $(echo "$angles" | head -3 | tr '\n' ' ')"
last=$(echo "$angles" | tail -1)
awk -v a="$last" 'BEGIN { exit !(a > -32 && a < -28) }' || fail "the bob does not rest on the -30 limit: $last"
# The weight of mass 1 under gravity 9.81 breaks the joint, once.
[ "$(grep -cE '^break ' "$log")" -eq 1 ] || fail "not one break line"
force=$(grep -E '^break ' "$log" | cut -d' ' -f2)
awk -v f="$force" 'BEGIN { exit !(f > 9.31 && f < 10.31) }' || fail "break force $force is not the weight 9.81"
expect "joint gone"
# The same break with the script destroying the joint inside the message.
[ "$(grep -cE '^destroyed ' "$log")" -eq 1 ] || fail "not one break line for the destroyed joint"
expect "destroyed $force"
expect "destroyer gone"
expect "infinite True"
expect "limits -10.00 50.00 0.00"
expect "connected Anchor"
grep -q "It is illegal for a joint to connect a rigid body to itself." "$log" || fail "no self-connection error"
expect "motor 90.00 0.00 True"
expect "limb 0.00,0.00,1.00 70.00 70.00 3.00"
expect "slider 0.00,0.00,1.00 Limited Free 0.00 2.00 1.00 True"
expect "coil True 10.00 2.00"
grep -q "Exception" "$log" && fail "a script raised"
echo "OK"
