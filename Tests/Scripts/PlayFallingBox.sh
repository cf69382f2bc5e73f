#!/usr/bin/env bash
# A box with a body falls from y = 5 onto a static floor of scale (10, 1, 10):
# its script logs the one collision it enters, naming the floor, and its
# height every fixed step for 3 s of fixed steps. Batch mode; exit code 0.
#   PlayFallingBox.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"
enters=$(grep -c "^enter " "$log")
[ "$enters" -eq 1 ] || fail "$enters enter lines instead of 1"
grep -qx "enter Floor" "$log" || fail "the enter line does not name the floor"
heights=$(grep "^y " "$log" | cut -d' ' -f2)
count=$(echo "$heights" | grep -c .)
[ "$count" -eq 150 ] || fail "$count heights instead of 150"
# Falling: the heights go down from 5 until the box meets the floor; after
# that only the contact's push-out lifts it, by less than 0.1, and the last
# height rests on the floor.
echo "$heights" | awk '{ h[NR] = $1; if (NR == 1 || $1 < h[low]) low = NR }
  END { for (i = 2; i <= low; ++i) if (h[i] >= h[i - 1]) exit 1
        for (i = low; i <= NR; ++i) if (h[i] > h[low] + 0.1) exit 1
        if (h[1] < 4.99 || h[NR] > 1.02 || h[NR] < 0.98 || low < 10) exit 1 }' ||
  fail "the heights do not fall from 5 to rest at 1: $(echo "$heights" | tr '\n' ' ')"
grep -q "Exception" "$log" && fail "a script raised"
echo "OK"
