#!/usr/bin/env bash
# A game whose description lists three bundles, one of them of a scene: the
# builder writes them and
# the manifest bundle into "StreamingAssets" (twice into one output, so a
# second build replaces the first), and the game's script opens the
# manifest and the bundles, synchronously and in the background, and what
# must not load: a wrong CRC, a FIFO and a dangling link (a link to a bundle
# is followed); then it loads the scene of the scene bundle by its name. Each value is a log line; the run quits with exit code 0,
# every free finding its allocator.
#   PlayBundleGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/player.log"
data="$work/game/QueltPlayer_Data"

for build in 1 2; do
  "$builder" build "$description" "$data" >"$work/build.out" 2>"$work/build.err" ||
    { cat "$work/build.out" "$work/build.err"; fail "build $build: the game builder failed"; }
  [ -s "$work/build.out" ] && { cat "$work/build.out"; fail "build $build: the builder printed something"; }
done
for bundle in story art levels StreamingAssets; do
  [ "$(head -c 7 "$data/StreamingAssets/$bundle")" = "QueltFS" ] || fail "no bundle file $bundle"
done
# What a game may find where a bundle is expected.
mkfifo "$data/StreamingAssets/pipe" || fail "could not make the FIFO"
ln -s art "$data/StreamingAssets/link" && ln -s absent "$data/StreamingAssets/dangling" ||
  fail "could not make the links"
place_player "$player" "$work/game/QueltPlayer" || fail "could not copy the player"

"$work/game/QueltPlayer" -batchmode -logfile "$log" &
wait_for_player "$!"
[ "$rc" -eq 0 ] || fail "exit code $rc"
expect() {
  grep -qxF "$1" "$log" || fail "no line: $1"
}
expect "wrong crc gives null True"
grep -q "CRC Mismatch. Provided 3039, calculated " "$log" || fail "no CRC error"
expect "fifo gives null True"
expect "fifo in the background gives null True"
expect "dangling link gives null True"
expect "link opens red green blue"
expect "bundles art,levels,story"
expect "story depends on art"
expect "story hash set True"
expect "story holds assets/chapter,assets/epilogue"
expect "chapter Once upon a time"
expect "epilogue And then it ended"
expect "art has 1 asset Palette"
expect "Extra before the bundle False"
expect "levels holds Assets/Scenes/Extra.quelt"
expect "Extra with the bundle True"
expect "scene Extra with 2 roots, build index -1"
expect "lamp at (1.0, 2.0, 3.0)"
expect "book on Shelf"
# The background loads' operations are freed by the managed finalizer at
# quit, on its own thread, as any other memory.
grep -q "no allocator owns it" "$log" && fail "a free found no allocator: $(grep "no allocator owns it" "$log")"
echo "OK"
