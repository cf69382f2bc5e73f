#!/usr/bin/env bash
# A game whose script lays "Hello World" out in the built-in font at 32 with
# a TextGenerator: every character must start where the one before it plus
# its advance (rounded to a pixel, as the font itself reports it) ends, on
# one line at the top; best fit, a missing font and misuse are logged too.
# Batch mode; exit code 0.
#   PlayTextGeneratorGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
play_described_game_in_batch_mode "$@"
grep -qx "populated True vertices 48 characters 12 lines 1 size 32" "$log" || fail "no line: populated"
grep -E "^char " "$log" >"$work/chars"
[ "$(wc -l <"$work/chars")" -eq 11 ] || fail "not eleven characters"
end=$(sed -n 's/^end //p' "$log")
awk -v end="$end" '
  { x = $3; y = $4; width = $5; advance = $7
    snapped = int(advance + 0.5)
    if (NR == 1 && x != 0) { print "first at " x; bad = 1 }
    if (NR > 1 && x != expected) { print "character " $2 " at " x ", expected " expected; bad = 1 }
    if (y != 0) { print "character " $2 " at y " y; bad = 1 }
    if (width != snapped) { print "character " $2 " width " width ", expected " snapped; bad = 1 }
    expected = x + snapped }
  END { if (end != expected) { print "end at " end ", expected " expected; bad = 1 }
        exit bad }' "$work/chars" || fail "characters are not where the font's advances put them"
grep -qE "^line 0 [0-9]+ 0$" "$log" || fail "no line record at the top"
grep -qx "list 48 array 48" "$log" || fail "the vertex list and array"
grep -qx "preferred width $end" "$log" || fail "the preferred width is not the laid-out width"
size=$(sed -n 's/^bestfit \([0-9]*\) line \([0-9]*\)$/\1/p' "$log")
height=$(sed -n 's/^bestfit \([0-9]*\) line \([0-9]*\)$/\2/p' "$log")
[ -n "$size" ] && [ "$size" -ge 10 ] && [ "$size" -lt 60 ] && [ "$height" -le 40 ] ||
  fail "best fit gave size '$size' with a line of '$height'"
grep -qx "no font False 0 0" "$log" || fail "no line: no font"
grep -qx "null list The results list cannot be null" "$log" || fail "no line: null list"
grep -qx "disposed GetRef" "$log" || fail "no line: disposed"
grep -qx "textmesh Hi MiddleCenter Center 1 True True 1 0" "$log" || fail "no line: textmesh properties"
grep -qx "textmesh centre 0 0 size True True" "$log" || fail "the text mesh is not centred on its object"
grep -qx "guitext Score 10 -5 LowerRight 1 True True True" "$log" || fail "no line: guitext properties"
grep -qx "described textmesh Sign MiddleCenter 0.5 0 0 True" "$log" || fail "no line: described textmesh"
grep -qx "described guitext Title 3 4" "$log" || fail "no line: described guitext"
grep -qx "destroyed guitext raises" "$log" || fail "no line: destroyed guitext raises"
grep -qx "destroyed textmesh raises" "$log" || fail "no line: destroyed textmesh raises"
echo "OK"
