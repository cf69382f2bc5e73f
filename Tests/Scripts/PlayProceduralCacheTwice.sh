#!/usr/bin/env bash
# A described game whose procedural material caches its outputs (loading
# behaviour 4), played twice on one asset cache: the first run generates
# and stores them, the second loads them and generates nothing (the kit is
# never asked for an output texture), and both log the same texels, those
# of the kit's formulas.
#   PlayProceduralCacheTwice.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
build_described_game "$@"
for run in 1 2; do
  log="$work/player-$run.log"
  QUELT_SUBSTANCE_KIT_CALL_LOG="$work/kit-$run.log" play_in_batch_mode
  grep -q "cached data available = True" "$log" || fail "run $run: the outputs are not in the cache"
  # Gradient (3, 3) of a 4 x 4 output at scale 0.75: 0.75 of full on red and
  # green; the tint (0.2, 0.4, 0.6, 1).
  grep -q "texel diffuse 3 3 = 191 191 0 255" "$log" || fail "run $run: the diffuse texel differs"
  grep -q "texel tint 0 0 = 51 102 153 255" "$log" || fail "run $run: the tint texel differs"
done
log="$work/player-1.log"
grep -q "^GetOutputTexture$" "$work/kit-1.log" || fail "the first run generated nothing"
log="$work/player-2.log"
[ -f "$work/kit-2.log" ] || fail "the second run made no kit calls"
if grep -q "^GetOutputTexture$" "$work/kit-2.log"; then fail "the second run generated outputs"; fi
find "$XDG_CACHE_HOME" -name "300.cache" | grep -q . || fail "no cache file of the diffuse output"
echo "OK"
