#!/usr/bin/env bash
# Builds a game of one misbehaving script (Tests/Fixtures/MisbehavingScript),
# of the class the mode names, plays it in batch mode and checks how the player ends.
#   PlayMisbehavingScript.sh BUILDER PLAYER WORK MODE
# Modes that misbehave and go on ("message", "coroutine", "enumerator",
# "thread", "finalizer"): the script's exception logged, its five Updates and
# OnApplicationQuit, exit code 0. "exit": Environment.Exit(3) at the second
# Update quits as the player does, exit code 3. "hang-term", "hang-int": the
# second Update never returns; the signal ends the player within the quit
# deadline with 128 + the signal's number.
set -uo pipefail
builder="$1"
player="$2"
work_base="$3"
mode="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
# A folder of its own, so that runs at once in one build folder never meet.
own_work_folder "$work_base"
log="$work/player.log"

cp "$(dirname "${BASH_SOURCE[0]}")/../Fixtures/MisbehavingScript/Misbehaviour.cs" "$work/" ||
  fail "could not copy the script"
case "$mode" in
  message) class=EndlessMessage ;;
  coroutine) class=DeepCoroutines ;;
  enumerator) class=DeepEnumerators ;;
  thread) class=ThrowingThread ;;
  finalizer) class=ThrowingFinalizer ;;
  exit) class=EnvironmentExit ;;
  hang-term | hang-int) class=HungUpdate ;;
  *) fail "unknown mode $mode" ;;
esac
cat >"$work/Game.json" <<JSON
{
  "scenes": [{"name": "Start", "objects": [{"name": "Misbehaving", "components": [{"class": "$class"}]}]}],
  "scripts": ["Misbehaviour.cs"]
}
JSON
"$builder" build "$work/Game.json" "$work/QueltPlayer_Data" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the game builder failed"; }
place_player "$player" "$work/QueltPlayer" || fail "could not copy the player"

"$work/QueltPlayer" -batchmode -logfile "$log" &
pid=$!

expect_line() {
  grep -qE "$1" "$log" || fail "no line matching: $1"
}

case "$mode" in
  hang-term | hang-int)
    for _ in $(seq 1 600); do
      grep -q "^Misbehaviour Update 2\b" "$log" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    signal="${mode#hang-}"
    started=$(date +%s%N)
    kill "-${signal^^}" "$pid" 2>/dev/null || fail "the player ended before the signal"
    wait_for_player "$pid"
    elapsed=$((($(date +%s%N) - started) / 1000000))
    expected=$((128 + $(kill -l "${signal^^}")))
    [ "$rc" -eq "$expected" ] || fail "exit code $rc, expected $expected"
    # The deadline is five seconds; a loaded machine may take a little more.
    [ "$elapsed" -ge 4500 ] && [ "$elapsed" -le 15000 ] || fail "ended $elapsed ms after the signal"
    expect_line "did not end in time after a termination signal"
    ;;
  exit)
    wait_for_player "$pid"
    [ "$rc" -eq 3 ] || fail "exit code $rc, expected 3"
    expect_line "^Misbehaviour OnApplicationQuit"
    grep -q "^Misbehaviour Update 3\b" "$log" && fail "frames ran after the exit"
    ;;
  *)
    wait_for_player "$pid"
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    case "$mode" in
      message) expect_line "^StackOverflowException: The call of Misbehaviour\.Echo was not made" ;;
      coroutine) expect_line "^StackOverflowException: The call of <Nest>c__Iterator0\.MoveNext was not made" ;;
      enumerator) expect_line "^StackOverflowException: " ;;
      thread) expect_line "^InvalidOperationException: thrown on a script thread" ;;
      finalizer) expect_line "^InvalidOperationException: thrown by a finalizer" ;;
    esac
    expect_line "^Misbehaviour Start done"
    expect_line "^Misbehaviour Update 5\b"
    expect_line "^Misbehaviour OnApplicationQuit"
    ;;
esac
echo "OK: $mode"
