#!/usr/bin/env bash
# The frame pacing of a batch-mode game on the null device, which presents
# nothing and syncs to nothing, so the player loop's own wait paces it
# (Tools/GameBuilder/TestGames/FramePacing). Each mode is one run; the game
# reads real time from its own clock and the main thread's processor time,
# so a loaded machine that runs a frame late is told from a loop that paces
# wrong: a frame that came late counts as the frames it covered.
#   default    the built quality level (vertical sync 1 at the display's 60
#              Hz): 120 +- 10 frames in 2 s, game time within 5% of real
#              time, a WaitForSeconds(0.1) taking 6 +- 1 frames (the median
#              of the waits), and the waits sleeping (at most half the
#              span on the processor);
#   target=N   vertical sync 0 and targetFrameRate N: N frames a second, or
#              1,000 for a target of 0, below 0 or above 1,000;
#   vsync=N    the quality level's sync count set to N by the script: the
#              display's rate over the count the setter kept;
#   walk       a CharacterController standing on a floor, walked by SimpleMove
#              at 4 m/s for 2 s of game time, covers 4 m a second of the
#              frames it walked;
#   walk-long  the same over frames held 0.1 s each;
#   windowed-d3d11, windowed-d3d9, windowed-d3d12
#              the default mode played in a window on that Direct3D back-end
#              (on a private X server): on 11 and 9 the swap chain's
#              present, not the loop, waits for the display's refresh; on 12
#              both do, and the two waits must not add up.
#   PlayFramePacing.sh BUILDER PLAYER DESCRIPTION WORK MODE...
set -uo pipefail
builder="$1"
player="$2"
description="$3"
work_base="$4"
shift 4
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
case " $* " in
  *" windowed-"*) again_under_xvfb 1024x768x24 "$builder" "$player" "$description" "$work_base" "$@" ;;
esac
build_described_game "$builder" "$player" "$description" "$work_base"

for mode in "$@"; do
  log="$work/player-$mode.log"
  case "$mode" in
    windowed-*)
      QUELT_PACING_MODE=default "$work/game/QueltPlayer" -logfile "$log" -screen-fullscreen 0 -screen-width 320 \
        -screen-height 240 "-force-${mode#windowed-}" &
      wait_for_player "$!"
      [ "$rc" -eq 0 ] || fail "exit code $rc"
      ;;
    *) QUELT_PACING_MODE="$mode" play_in_batch_mode ;;
  esac
  python3 - "$log" "$mode" <<'PY' || fail "mode $mode"
import os, statistics, sys

log, mode = sys.argv[1:]
values = {}
intervals, waits = [], []
for line in open(log, errors="replace"):
    parts = line.split()
    if len(parts) != 3 or parts[0] != "pacing":
        continue
    if parts[1] == "intervals":
        intervals = [float(v) for v in parts[2].split(",")]
    elif parts[1] == "wait_frames":
        waits.append(int(parts[2]))
    else:
        values[parts[1]] = parts[2]
problems = []

def check(ok, what):
    if not ok:
        problems.append(what)

def frames_paced_at(rate):
    # The limiter's frame is 1/rate less its margin of 0.1 ms.
    period = 1 / rate - 0.0001
    frames, real = int(values["frames"]), float(values["real"])
    # A frame that took k periods stands for the k - 1 frames it covered.
    covered = sum(max(0, round(dt / period) - 1) for dt in intervals if dt > 1.5 * period)
    want = real / period
    check(frames <= want * 1.05 + 1, "%d frames in %.3f s, more than %g a second" % (frames, real, 1 / period))
    check(frames + covered >= want * 0.95 - 1,
          "%d frames (and %d covered by late ones) in %.3f s, fewer than %g a second" %
          (frames, covered, real, 1 / period))
    # At 1,000 frames a second a sleep the system overshoots by a few
    # milliseconds (a busy machine) is followed by a frame without a wait,
    # so the median falls on either side of the period; the counts above
    # still hold the pace.
    # A loaded machine (a Direct3D frame drawn in software under a
    # sanitizer, beside other tests) makes frames late, never early: the
    # median may come late by half a period, not by the whole one that two
    # waits one after the other would add.
    if intervals and rate <= 100:
        median = statistics.median(intervals)
        check(0.9 * period <= median <= 1.5 * period, "the median frame took %.5f s, not %.5f" % (median, period))

def sleeps():
    seconds = int(values["cpu_ticks"]) / os.sysconf("SC_CLK_TCK")
    real = float(values["real"])
    check(seconds <= 0.5 * real, "the main thread ran %.3f s of %.3f s: it spins where it should wait" % (seconds, real))

try:
    if mode.startswith("walk"):
        distance, seconds = float(values["walk_distance"]), float(values["walk_seconds"])
        last = float(values["walk_last_delta"])
        # Every walked frame moves its delta at 4 m/s, however long it was.
        check(abs(distance - 4 * seconds) <= 0.01 * 4 * seconds,
              "walked %.4f m in %.4f s, not %.4f +- 1%%" % (distance, seconds, 4 * seconds))
        # The walk stops at the first frame that starts 2 s in.
        check(seconds < 2 + 1e-4 and seconds + last >= 2 - 1e-4,
              "moved for %.4f s of game time (the next frame %.4f s), not the frames up to 2 s" % (seconds, last))
        check(values["walk_grounded"] == "true", "the walker left the floor")
    else:
        real, game = float(values["real"]), float(values["game"])
        # A frame longer than the longest delta (the machine held the
        # player) advances game time by that delta only.
        held = sum(dt - float(values["max_delta"]) for dt in intervals if dt > float(values["max_delta"]))
        check(abs(game - (real - held)) <= 0.05 * real,
              "game time %.4f s against %.4f s of real time (%.4f s held)" % (game, real, held))
        if mode.startswith("windowed-"):
            # Paced by the back-end asked for, not by an OpenGL fallback.
            device = {"windowed-d3d11": "Direct3D 11", "windowed-d3d9": "Direct3D 9", "windowed-d3d12": "Direct3D 12"}.get(
                mode, "?")
            check("Forcing GfxDevice: %s\n" % device in open(log, errors="replace").read(),
                  "the player did not make the %s device" % device)
        if mode == "default" or mode.startswith("windowed-"):
            check(values["vsync"] == "1", "the built level's sync count is %s, not 1" % values["vsync"])
            frames_paced_at(60)
            check(len(waits) >= 10, "only %d waits of 0.1 s in 2 s" % len(waits))
            if waits:
                median = statistics.median(waits)
                check(5 <= median <= 7, "a WaitForSeconds(0.1) took %g frames (median of %s)" % (median, waits))
            sleeps()
        elif mode.startswith("vsync="):
            vsync = int(values["vsync"])
            check(vsync > 0, "the sync count %d" % vsync)
            if vsync > 0:
                frames_paced_at(60 / vsync)
            sleeps()
        elif mode.startswith("target="):
            target = int(mode[7:])
            rate = target if 0 < target <= 1000 else 1000
            frames_paced_at(rate)
            # Below a millisecond the wait polls the clock (the sleep has
            # whole milliseconds): only slower paces must sleep.
            if rate <= 100:
                sleeps()
        else:
            problems.append("unknown mode")
except KeyError as missing:
    problems.append("the log has no line \"pacing %s\"" % missing.args[0])
for problem in problems:
    print("FAIL (%s): %s" % (mode, problem))
sys.exit(1 if problems else 0)
PY
done
echo "OK"
