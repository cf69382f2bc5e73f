#!/usr/bin/env bash
# Scripts the managed runtime may not be able to run
# (Tools/GameBuilder/TestGames/ScriptLoadFailures), played in batch mode:
# tuple deconstructions run and log their values; with System.dll taken out
# of the data folder after the build, a method that needs one of its types
# logs why (the assembly that could not be loaded) with its class and
# method as the trace: a helper under its caller Start, a message, a
# coroutine's step, and Update's own failure every frame; the other scripts
# go on and the game quits itself with exit code 0.
#   PlayScriptLoadFailures.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
build_described_game "$1" "$2" "$3" "$4"
rm "$work/game/QueltPlayer_Data/Managed/System.dll" || fail "the built game carries no System.dll"
play_in_batch_mode

for line in "Tuples start 1 2" "Tuples pair 42 n21" "Tuples update 5" "MissingType start" \
  "MissingType before the helper" "Quitter quits after 5"; do
  grep -qxF "$line" "$log" || fail "no line \"$line\""
done
for line in "MissingType after the helper" "MissingType matched" "MissingType update" "MissingType coroutine" \
  "MissingType message"; do
  grep -qF "$line" "$log" && fail "\"$line\": a method that needs a missing type ran"
done
python3 - "$log" <<'PY' || fail "the failures are not logged with their methods"
import sys

lines = open(sys.argv[1], errors="replace").read().split("\n")
missing = "FileNotFoundException: Could not load file or assembly 'System, "
traces = {}
for i, line in enumerate(lines):
    if line.startswith(missing):
        # The trace follows the message, up to the blank line of the entry.
        frames = []
        for frame in lines[i + 1:]:
            if not frame.strip():
                break
            frames.append(frame)
        traces.setdefault(frames[0] if frames else "", []).append(frames)
problems = []
for frame in ("MissingType:Start ()", "MissingType:Needs ()"):
    if frame not in traces:
        problems.append("no failure logged with the frame " + frame)
# The coroutine's body is a method of a class the compiler names.
if not any(f.startswith("MissingType/<Lines>") and f.endswith(":MoveNext ()") for f in traces):
    problems.append("no failure logged with the coroutine's MoveNext")
updates = len(traces.get("MissingType:Update ()", []))
if updates < 5:
    problems.append("%d failures logged with the frame MissingType:Update (), not one each frame" % updates)
if "" in traces:
    problems.append("%d failures logged without any frame" % len(traces[""]))
for problem in problems:
    print("FAIL: " + problem)
print("traces:", {k: len(v) for k, v in traces.items()})
sys.exit(1 if problems else 0)
PY
echo "OK"
