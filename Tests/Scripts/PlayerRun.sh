# Sourced by the play tests: a folder of the run's own, failing with the
# player's log ($log), and waiting for the player.

# Makes a new folder beside BASE for this run alone and sets work to it:
# two runs of the suite in one build folder must not share one. The known
# folders (preferences, saves, caches) point into it, and it goes when the
# script ends well; a failed run keeps it and names it.
own_work_folder() {
  local base="$1"
  mkdir -p "$(dirname "$base")" || { echo "FAIL: can not make the folder of $base"; exit 1; }
  work=$(mktemp -d "$base.XXXXXX") || { echo "FAIL: can not make a folder beside $base"; exit 1; }
  mkdir -p "$work/home/config" "$work/home/data" "$work/home/cache" "$work/tmp"
  export XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache"
  export TMPDIR="$work/tmp"
  trap 'status=$?; if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "kept: $work"; fi' EXIT
}

fail() {
  echo "FAIL: $*"
  echo "--- log ---"
  cat "$log" 2>/dev/null
  exit 1
}

# Waits at most a minute for the player PID (one that hangs fails the test)
# and sets rc to its exit code.
wait_for_player() {
  local pid="$1"
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "the player did not end"
  fi
  wait "$pid"
  rc=$?
}

# Sends the signal MODE ("int" or "term") to the player PID once its log shows
# the first Update. The script quits ten frames (half a second) after that:
# look often, so that a loaded machine still signals before then.
signal_after_first_update() {
  local pid="$1" mode="$2"
  for _ in $(seq 1 1500); do
    grep -q "^Update 1\b" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  kill "-${mode^^}" "$pid" 2>/dev/null || fail "the player ended before the signal"
}

# Builds the description into $work/game beside a copy of the player.
#   build_game BUILDER DESCRIPTION PLAYER
build_game() {
  "$1" build "$2" "$work/game/QueltPlayer_Data" >"$work/build.out" 2>"$work/build.err" ||
    { cat "$work/build.out" "$work/build.err"; fail "the game builder failed"; }
  cp "$3" "$work/game/QueltPlayer" || fail "could not copy the player"
}

# Plays the built game in batch mode into $log with the given arguments and
# fails unless it ends with 0.
play_in_batch_mode() {
  "$work/game/QueltPlayer" -batchmode -logfile "$log" "$@" &
  wait_for_player "$!"
  [ "$rc" -eq 0 ] || fail "exit code $rc"
}

# The usual start of a play test: a work folder of its own beside WORK, $log
# in it, and the description built beside a copy of the player.
#   build_described_game BUILDER PLAYER DESCRIPTION WORK
build_described_game() {
  own_work_folder "$4"
  log="$work/player.log"
  build_game "$1" "$3" "$2"
}

# The usual play test: the described game built as above, played in batch
# mode into $log.
#   play_described_game_in_batch_mode BUILDER PLAYER DESCRIPTION WORK
play_described_game_in_batch_mode() {
  build_described_game "$@"
  play_in_batch_mode
}
