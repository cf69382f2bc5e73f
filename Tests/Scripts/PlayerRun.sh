# Sourced by the play tests, after they set $log: failing with the player's
# log, and waiting for the player.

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
