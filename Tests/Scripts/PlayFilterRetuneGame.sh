#!/usr/bin/env bash
# A 1000 Hz hum of 0.9 through a high-pass at 5000 Hz, played again from
# its start with the cutoff dropped to 10 Hz while it sounds
# (Tools/GameBuilder/TestGames/FilterRetune), in batch mode with the mix
# captured: no sample of the mix goes past the hum's 0.9 by more than 2%
# (the section's gain at 1000 Hz is below 1 at both cutoffs; a tone started
# through a high-pass overshoots by about the cutoff over its frequency),
# and after the change the hum is heard whole.
#   PlayFilterRetuneGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$builder" "$player" "$description" "$4"
capture="$work/mix.wav"
QUELT_AUDIO_CAPTURE="$capture" play_in_batch_mode
grep -qx "retuned at frame 20" "$log" || fail "no line: retuned at frame 20"
[ -s "$capture" ] || fail "no capture"
python3 - "$capture" <<'PY' || fail "the mix goes past the hum"
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.index(b"data") + 8
channels = struct.unpack_from("<H", data, 22)[0]
samples = struct.unpack_from("<%df" % ((len(data) - at) // 4), data, at)
block = 1024 * channels
peaks = [max(abs(v) for v in samples[i:i + block]) for i in range(0, len(samples), block)]
loud = max(peaks)
print("peak %.4f; loudest block %d; blocks over 0.1: %d" % (loud, peaks.index(loud), sum(p > 0.1 for p in peaks)))
if loud > 0.9 * 1.02:
    sys.exit("peak %.4f" % loud)
# The second play starts within a few blocks of frame 20.
if min(peaks[24:40]) < 0.85:
    sys.exit("the hum is not heard whole after the change")
PY
echo "OK"
