#!/usr/bin/env bash
# A game whose script asks a font made from an installed family (DejaVu Sans,
# copied into the player's Windows font folder), the built-in font and the
# description's font asset (both over DejaVu Sans too) for "Hello" at size 32
# and logs each glyph; every glyph's
# advance and box must be what FreeType itself gives. Batch mode; exit code 0.
#   PlayFontGame.sh BUILDER PLAYER PROBE DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
probe="$3"
description="$4"
work="$5"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

mkdir -p "$XDG_DATA_HOME/quelt/Windows/Fonts"
cp "$dejavu" "$XDG_DATA_HOME/quelt/Windows/Fonts/DejaVuSans.ttf" || fail "could not install the font"
build_game "$builder" "$description" "$player"
play_in_batch_mode
"$probe" "$dejavu" 32 Hello >"$work/expected" || fail "FreeType could not render the text"
grep -qx "installed DejaVu Sans" "$log" || fail "no line: installed DejaVu Sans"
grep -qx "asset names DejaVu Sans size 20" "$log" || fail "no line: asset names DejaVu Sans size 20"
for tag in os builtin asset; do
  grep -qx "$tag dynamic True" "$log" || fail "no line: $tag dynamic True"
  grep -E "^$tag (glyph|missing) " "$log" | sed "s/^$tag //" >"$work/$tag.glyphs"
  diff "$work/expected" "$work/$tag.glyphs" || fail "the $tag font's glyphs differ from FreeType's"
done
echo "OK"
