#!/usr/bin/env bash
# A game whose script makes a streamed clip of 96,000 samples with a reader
# (Tools/GameBuilder/TestGames/StreamedClip), played once in batch mode with
# the no-sound mix captured: the clip reports its whole length, the capture
# holds the reader's ramp whole (96,000 samples from 0.25 up to 0.75, in
# order, then silence), the reader was called once for each 400-sample
# buffer, and the source has stopped.
#   PlayStreamedClipGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
builder="$1"
player="$2"
description="$3"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$builder" "$player" "$description" "$4"
capture="$work/mix.wav"
QUELT_AUDIO_CAPTURE="$capture" play_in_batch_mode
grep -qx "clip samples 96000 channels 1 frequency 48000" "$log" ||
  fail "no line: clip samples 96000 channels 1 frequency 48000"
grep -qx "playing at frame 10 True" "$log" || fail "no line: playing at frame 10 True"
line=$(grep -E "^reads [0-9]+ playing (True|False)$" "$log") || fail "no reads line"
set -- $line
[ "$4" = "False" ] || fail "the source still plays after the clip's length"
# 96,000 samples in buffers of 400: 240 reads, the first when the clip is made.
[ "$2" -eq 240 ] || fail "the reader was called $2 times, not 240"
[ -s "$capture" ] || fail "no capture"
python3 - "$capture" <<'PY' || fail "the capture does not hold the ramp whole"
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.index(b"data") + 8
channels = struct.unpack_from("<H", data, 22)[0]
samples = struct.unpack_from("<%df" % ((len(data) - at) // 4), data, at)
left = samples[0::channels]
heard = [i for i, v in enumerate(left) if v != 0.0]
if not heard:
    sys.exit("silence")
first, last = heard[0], heard[-1]
print("heard %d samples, from %d to %d" % (len(heard), first, last))
if last - first + 1 != 96000 or len(heard) != 96000:
    sys.exit("not 96000 samples in one run")
for n, i in enumerate(range(first, last + 1)):
    want = 0.25 + 0.5 * n / 96000
    if abs(left[i] - want) > 1e-5:
        sys.exit("sample %d is %f, not %f" % (n, left[i], want))
PY
echo "OK"
