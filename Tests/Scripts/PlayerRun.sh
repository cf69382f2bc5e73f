# Sourced by the play tests: a folder of the run's own, the game built
# beside a copy of the player, a private X server for windowed games,
# failing with the player's log ($log), and waiting for the player and for
# lines of its log.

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

# Puts the player at PATH: a hard link to it, a copy where the folders lie
# on different file systems. A link spares writing the whole program again
# for every game; the player finds its data beside the path it runs as.
#   place_player PLAYER PATH
place_player() {
  ln -f "$1" "$2" 2>/dev/null || cp "$1" "$2"
}

# Builds the description into $work/game beside a copy of the player.
#   build_game BUILDER DESCRIPTION PLAYER
build_game() {
  "$1" build "$2" "$work/game/QueltPlayer_Data" >"$work/build.out" 2>"$work/build.err" ||
    { cat "$work/build.out" "$work/build.err"; fail "the game builder failed"; }
  place_player "$3" "$work/game/QueltPlayer" || fail "could not copy the player"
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

# Runs the calling script again, with the same arguments, on a private X
# server of the given size (WithXvfb.sh) and ends with its exit code; under
# that server it returns, and the script goes on. Without Xvfb the test
# skips. The marker names the script, so that a play test started from
# inside another one still gets a server of its own.
#   again_under_xvfb WIDTHxHEIGHTxDEPTH "$@"
again_under_xvfb() {
  local screen="$1" script
  shift
  script="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)/$(basename "${BASH_SOURCE[1]}")"
  [ "${QUELT_PLAY_UNDER_XVFB:-}" = "$script" ] && return 0
  command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 0; }
  export QUELT_PLAY_UNDER_XVFB="$script"
  exec bash "$(dirname "${BASH_SOURCE[0]}")/WithXvfb.sh" "$screen" bash "$script" "$@"
}

# Fails the test when a program it drives the window with is missing.
#   require_program NAME
require_program() {
  command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (Tools/install-dependencies.sh installs it)"; exit 1; }
}

# Builds the description into $work beside a copy of the player, with the
# builder's options (--windowed for a window).
#   build_game_in_work BUILDER DESCRIPTION PLAYER [OPTION...]
build_game_in_work() {
  local builder="$1" description="$2" player="$3"
  shift 3
  "$builder" build "$description" "$work/QueltPlayer_Data" "$@" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the game builder failed"; }
  place_player "$player" "$work/QueltPlayer" || fail "could not copy the player"
}

# Fails unless $log holds the line exactly.
#   expect_log_line LINE
expect_log_line() {
  grep -qxF "$1" "$log" || fail "no line: $1"
}

# Waits for a line of $log matching the extended pattern, looking every
# 50 ms at most TRIES times; fails when the player PID ends first.
#   wait_for_log_line PID PATTERN TRIES
wait_for_log_line() {
  local pid="$1" pattern="$2" tries="$3"
  for _ in $(seq 1 "$tries"); do
    grep -qE "$pattern" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || fail "the player ended before \"$pattern\": $(cat "$work/out.txt" 2>/dev/null)"
    sleep 0.05
  done
  fail "no line \"$pattern\""
}

# A work folder of its own beside WORK, $log in it, and the game folder's
# description with the named files copied into $work/src, where the test
# adds what it makes at run time (sounds) before it builds the game.
#   copy_game_into_work WORK GAMEFOLDER FILE...
copy_game_into_work() {
  local base="$1" folder="$2" file files=()
  shift 2
  own_work_folder "$base"
  log="$work/player.log"
  for file in Game.json "$@"; do files+=("$folder/$file"); done
  mkdir -p "$work/src" || fail "no source folder"
  cp "${files[@]}" "$work/src/" || fail "could not copy the game"
}

# How many lines of $log match the (basic) pattern; 0 before the log exists.
count_log_lines() {
  local n
  n=$(grep -c "$1" "$log" 2>/dev/null)
  echo "${n:-0}"
}

# Waits until $log holds at least COUNT lines matching the pattern, looking
# every 50 ms at most TRIES times; fails when the player PID ends first.
#   wait_for_log_lines PID PATTERN COUNT TRIES
wait_for_log_lines() {
  local pid="$1" pattern="$2" count="$3" tries="$4"
  for _ in $(seq 1 "$tries"); do
    [ "$(count_log_lines "$pattern")" -ge "$count" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the player ended early: $(cat "$work/out.txt" 2>/dev/null)"
    sleep 0.05
  done
  fail "fewer than $count lines \"$pattern\""
}

# Starts a test server of ours (a Python script taking the port file and the
# request record, then any further arguments: Tests/Scripts/*Server.py) in
# the background, stops it at exit, and sets port, and url to its plain
# address on 127.0.0.1.
start_test_server() {
  local script="$1"
  shift
  python3 "$script" "$work/port" "$work/requests.jsonl" "$@" &
  server=$!
  trap 'status=$?; kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "kept: $work"; fi' EXIT
  for _ in $(seq 1 200); do
    [ -f "$work/port" ] && break
    sleep 0.05
  done
  [ -f "$work/port" ] || fail "the server did not start"
  port="$(cat "$work/port")"
  url="http://127.0.0.1:$port"
}

# Writes the description SOURCE with "@SERVER@" replaced by url as
# $work/description/NAME, beside copies of its scripts (the builder reads
# scripts only from inside the description's folder).
describe_with_server() {
  mkdir -p "$work/description"
  python3 - "$1" "$url" "$work/description" "$2" <<'PY' || fail "could not write the description"
import json, os, shutil, sys
source, url, target, name = sys.argv[1:]
with open(source) as f:
    game = json.loads(f.read().replace("@SERVER@", url))
folder = os.path.dirname(os.path.abspath(source))
scripts = []
for script in game["scripts"]:
    inside = os.path.basename(os.path.dirname(script)) or "."
    copy = os.path.join(inside, os.path.basename(script))
    os.makedirs(os.path.join(target, inside), exist_ok=True)
    shutil.copy(os.path.join(folder, script), os.path.join(target, copy))
    scripts.append(copy)
game["scripts"] = scripts
with open(os.path.join(target, name), "w") as f:
    json.dump(game, f)
PY
}
